#!/usr/bin/env bash
# One entry for developers and CI.
#   ./build.sh test   install missing Debian packages, build with sanitizers, run every test
#   ./build.sh run    build optimised and start the program's window
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
root=$(pwd)
jobs=$(nproc 2>/dev/null || echo 2)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Another install (unattended upgrades, a second build) holds the locks of apt
# and dpkg; the install step waits for it, at most this many seconds, instead
# of failing at once with "Could not get lock".
apt_lock_wait=${ZARN_APT_LOCK_WAIT:-600}
apt_lock_poll=${ZARN_APT_LOCK_POLL:-2} # seconds between two looks
apt_lock_files=${ZARN_APT_LOCK_FILES:-/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock}

# The pid of a process holding one of the lock files, or nothing. /proc/locks
# lists every lock (fcntl, flock) by device and inode, readable without root.
package_lock_holder() {
    local file dev id
    for file in $apt_lock_files; do
        [ -e "$file" ] || continue
        dev=$(stat -L -c %d "$file") || continue
        id=$(printf '%02x:%02x:%s' $(((dev >> 8) & 0xfff)) $(((dev & 0xff) | ((dev >> 12) & 0xfff00))) "$(stat -L -c %i "$file")")
        awk -v id="$id" '{ for (i = 1; i <= NF; i++) if ($i == id) { print $(i - 1); exit } }' /proc/locks | grep . && return 0
    done
    return 0
}

# Waits until no process holds a lock file; fails with a message when the
# deadline (in $SECONDS) passes first.
wait_for_package_locks() {
    local deadline=$1 holder told=
    while holder=$(package_lock_holder) && [ -n "$holder" ]; do
        if [ "$SECONDS" -ge "$deadline" ]; then
            echo "gave up after ${apt_lock_wait}s: another package install (process $holder) still holds the package manager's lock; run $0 again once it is done" >&2
            return 1
        fi
        if [ -z "$told" ]; then
            echo "waiting up to ${apt_lock_wait}s for another package install (process $holder) to finish..." >&2
            told=1
        fi
        sleep "$apt_lock_poll"
    done
}

# apt-get with the waits: before each attempt for the lock files, inside it for
# the dpkg lock (DPkg::Lock::Timeout), and again when it lost the race for a lock.
apt_get_waiting() {
    local deadline=$((SECONDS + apt_lock_wait)) output rc
    output=$(mktemp)
    while :; do
        wait_for_package_locks "$deadline" || { rm -f "$output"; return 1; }
        rc=0
        as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=$((deadline - SECONDS + 1)) "$@" 2>&1 \
            | tee "$output" >&2 || rc=$?
        if [ "$rc" -ne 0 ] && grep -qE 'Could not get lock|Unable to acquire the dpkg frontend lock|Unable to lock' "$output"; then
            if [ "$SECONDS" -lt "$deadline" ]; then
                sleep "$apt_lock_poll"
                continue
            fi
            echo "gave up after ${apt_lock_wait}s: the package manager stayed locked by another install; run $0 again once it is done" >&2
        fi
        rm -f "$output"
        return "$rc"
    done
}

install_packages() {
    local missing=() pkg
    while read -r pkg; do
        pkg=${pkg%%#*}
        pkg=$(echo "$pkg" | tr -d '[:space:]')
        [ -n "$pkg" ] || continue
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done < "$root/packages.txt"
    if [ ${#missing[@]} -gt 0 ]; then
        # On stderr, so that `./build.sh run` leaves stdout to the program.
        echo "installing: ${missing[*]}" >&2
        apt_get_waiting update -q
        apt_get_waiting install -y -q --no-install-recommends "${missing[@]}"
    fi
}

configure_and_build() {
    local dir=$1 target=$2; shift 2
    cmake -S "$root" -B "$dir" "$@" >/dev/null
    cmake --build "$dir" -j "$jobs" --target "$target"
}

# Tests labelled "x11" talk to a private Xvfb on a free display number; it is
# stopped when the script ends, whatever the outcome. -noreset keeps what a
# test sets on the server (resources, monitors) when an X client exits.
start_xvfb() {
    local numfile
    numfile=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$numfile" 2>/dev/null &
    xvfb_pid=$!
    trap 'kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null || true' EXIT
    for _ in $(seq 100); do
        [ -s "$numfile" ] && break
        sleep 0.1
    done
    export DISPLAY=":$(head -n1 "$numfile")"
    rm -f "$numfile"
}

run_tests() {
    export LC_ALL=C.UTF-8
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
    # Threaded tests run once more under ThreadSanitizer; the address/undefined
    # run comes last so the output ends with its CTest summary.
    configure_and_build "$root/build/tsan" zarn_all_tests -DCMAKE_BUILD_TYPE=Debug -DZARN_SANITIZE=thread
    (cd "$root/build/tsan" && ctest --output-on-failure -j "$jobs" -L threads)
    configure_and_build "$root/build/asan" all -DCMAKE_BUILD_TYPE=Debug -DZARN_SANITIZE=address
    start_xvfb
    (cd "$root/build/asan" && ctest --output-on-failure -j "$jobs")
}

# Sourced (by the build script's test) it only defines the functions.
[ "${BASH_SOURCE[0]}" = "$0" ] || return 0

case "${1:-}" in
    test)
        install_packages
        run_tests
        ;;
    run)
        install_packages
        # The build talks on stderr so that the program alone writes to
        # stdout; only the program is built, not the tests.
        configure_and_build "$root/build/release" yarv.compare -DCMAKE_BUILD_TYPE=Release >&2
        shift
        exec "$root/build/release/yarv.compare/yarv.compare" "$@"
        ;;
    *)
        echo "usage: $0 test|run" >&2
        exit 2
        ;;
esac
