#!/usr/bin/env bash
# One entry for developers and CI.
#   ./build.sh test   install missing Debian packages, build with sanitizers, run every test
#   ./build.sh run    build optimised and run the program
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
jobs=$(nproc 2>/dev/null || echo 2)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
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
        echo "installing: ${missing[*]}"
        as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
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

case "${1:-}" in
    test)
        install_packages
        run_tests
        ;;
    run)
        install_packages
        # The build talks on stderr so that the program alone writes to stdout;
        # only the program is built, not the tests.
        configure_and_build "$root/build/release" yarv_search -DCMAKE_BUILD_TYPE=Release >&2
        shift
        if [ -x "$root/build/release/bench/yarv_search" ]; then
            exec "$root/build/release/bench/yarv_search" "$@"
        fi
        echo "nothing to run yet: the search driver is not built" >&2
        exit 1
        ;;
    *)
        echo "usage: $0 test|run" >&2
        exit 2
        ;;
esac
