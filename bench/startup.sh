#!/usr/bin/env bash
# Start-up time: the program from exec to its first painted window, against a bare Qt window of the
# same size (build/bench/startup_bare), whole processes, taken in turn on an X server of their own
# under a window manager. Prints each one's median wall time and the median of the paired ratios.
#   bench/startup.sh [BUILD_DIR] [RUNS]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
runs="${2:-15}"

if [ -z "${TARMELO_STARTUP_ON_X:-}" ]; then
    TARMELO_STARTUP_ON_X=1 exec "$here/../tests/host/run_with_window_manager.sh" "$0" "$build" "$runs"
fi

# A fresh user: no stored window place, no recovery files, no running copy to hand over to.
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache"
export XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export TARMELO_EXIT_AFTER_FIRST_PAINT=1

ms() { local t0 t1; t0=$(date +%s%N); "$@" >/dev/null 2>&1; t1=$(date +%s%N); echo $(((t1 - t0) / 1000)); }

program="$build/bin/tarmelo"
bare="$build/bench/startup_bare"
ms "$program" >/dev/null && ms "$bare" >/dev/null  # warm the page cache
: >"$home/times"
for _ in $(seq "$runs"); do
    a=$(ms "$program")
    b=$(ms "$bare")
    echo "$a $b" >>"$home/times"
done
python3 - "$home/times" <<'PY'
import statistics, sys
rows = [tuple(map(int, line.split())) for line in open(sys.argv[1])]
a = [r[0] / 1000 for r in rows]
b = [r[1] / 1000 for r in rows]
ratios = [x / y for x, y in zip(a, b)]
print(f"runs {len(rows)}")
print(f"tarmelo   median {statistics.median(a):7.1f} ms  (min {min(a):.1f}, max {max(a):.1f})")
print(f"bare      median {statistics.median(b):7.1f} ms  (min {min(b):.1f}, max {max(b):.1f})")
print(f"ratio     median {statistics.median(ratios):7.2f}    (min {min(ratios):.2f}, max {max(ratios):.2f})")
PY
