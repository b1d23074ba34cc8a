#!/usr/bin/env bash
# build.sh waits for another package install instead of failing at once, and
# gives up with a clear message after its bounded wait.
#   package_lock_wait_test.sh BUILD_SH
set -uo pipefail
build_sh=$1
tmp=$(mktemp -d)
holder_pid=
trap '[ -n "$holder_pid" ] && release_lock; rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

lock=$tmp/lock-frontend
touch "$lock"
export ZARN_APT_LOCK_FILES="$tmp/missing $lock"
export ZARN_APT_LOCK_WAIT=1
export ZARN_APT_LOCK_POLL=0.1
# shellcheck source=/dev/null
source "$build_sh"
set +e
# The stand-in apt-get below runs as it is, whoever runs the test.
as_root() { "$@"; }

# Holds a lock on $lock for $1 seconds (flock; dpkg takes fcntl locks, and
# /proc/locks lists both kinds alike); returns once it holds it.
hold_lock() {
    # -o: only flock itself holds the lock, not the sleep it starts.
    flock -o "$lock" sleep "$1" > /dev/null 2>&1 &
    holder_pid=$!
    for _ in $(seq 200); do
        [ -n "$(package_lock_holder)" ] && return 0
        sleep 0.02
    done
    fail "the test's lock holder did not start"
}
release_lock() {
    kill $(cat "/proc/$holder_pid/task/$holder_pid/children" 2>/dev/null) "$holder_pid" 2>/dev/null
    wait "$holder_pid" 2>/dev/null
    holder_pid=
}

# Nobody holds a lock: no waiting at all.
[ -z "$(package_lock_holder)" ] || fail "a free lock file counted as held"
wait_for_package_locks $((SECONDS + 1)) 2> "$tmp/err" || fail "waited for free lock files"
[ ! -s "$tmp/err" ] || fail "said something about free lock files: $(cat "$tmp/err")"

# Held for good: it names the holder and gives up after the bounded wait.
hold_lock 60
[ "$(package_lock_holder)" = "$holder_pid" ] || fail "holder $(package_lock_holder), expected $holder_pid"
if wait_for_package_locks $((SECONDS + 1)) 2> "$tmp/err"; then fail "did not give up on a held lock"; fi
grep -q "gave up after 1s: another package install (process $holder_pid) still holds" "$tmp/err" \
    || fail "no clear message when giving up: $(cat "$tmp/err")"
release_lock

# Let go during the wait: it goes on. The hold outlasts a loaded machine's
# delay between taking the lock and starting the wait.
hold_lock 3
if ! wait_for_package_locks $((SECONDS + 30)) 2> "$tmp/err"; then fail "did not go on once the lock was free"; fi
grep -q "waiting up to" "$tmp/err" || fail "did not say it waits: $(cat "$tmp/err")"
release_lock

# apt-get losing the race for a lock is tried again, with apt's own wait on
# the dpkg lock; other failures are not.
mkdir "$tmp/bin"
cat > "$tmp/bin/apt-get" <<'FAKE'
#!/usr/bin/env bash
echo "$*" >> "$APT_CALLS"
n=$(wc -l < "$APT_CALLS")
if [ "$n" -lt "$APT_LOCKED_CALLS" ]; then
    echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 1 (apt-get)" >&2
    exit 100
fi
exit "$APT_RESULT"
FAKE
chmod +x "$tmp/bin/apt-get"
PATH="$tmp/bin:$PATH"
export APT_CALLS=$tmp/calls
apt_lock_wait=20

: > "$APT_CALLS"
APT_LOCKED_CALLS=2 APT_RESULT=0 apt_get_waiting install -y pkg 2> "$tmp/err" || fail "a lost race was not tried again"
[ "$(wc -l < "$APT_CALLS")" = 2 ] || fail "apt-get ran $(wc -l < "$APT_CALLS") times, expected 2"
grep -q -- "-o DPkg::Lock::Timeout=[0-9]* install -y pkg" "$APT_CALLS" || fail "no lock timeout: $(cat "$APT_CALLS")"

: > "$APT_CALLS"
rc=0
APT_LOCKED_CALLS=0 APT_RESULT=100 apt_get_waiting install -y pkg 2> "$tmp/err" || rc=$?
[ "$rc" = 100 ] || fail "apt-get's own failure was not passed on ($rc)"
[ "$(wc -l < "$APT_CALLS")" = 1 ] || fail "a failure that is not a lock was tried again"

: > "$APT_CALLS"
apt_lock_wait=1
if APT_LOCKED_CALLS=1000 APT_RESULT=0 apt_get_waiting update 2> "$tmp/err"; then fail "a lock that stays taken did not fail"; fi
grep -q "gave up after 1s: the package manager stayed locked" "$tmp/err" || fail "no clear message: $(cat "$tmp/err")"

if [ "$failures" -gt 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "package lock wait: all cases as expected"
