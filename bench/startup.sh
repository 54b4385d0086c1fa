#!/usr/bin/env bash
# Start-up time: the program from exec to its first painted window, against a bare Qt window of the
# same size (build/bench/startup_bare), whole processes, taken in turn on an X server of their own
# under a window manager. Prints each one's median wall and CPU time and the medians of the paired
# ratios.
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

program="$build/bin/tarmelo"
bare="$build/bench/startup_bare"
# TARMELO_STARTUP_OTHER names a second build of the program (say, before a change), timed in the
# same rounds, so both are measured under the same load.
python3 - "$runs" "$bare" "$program" ${TARMELO_STARTUP_OTHER:+"$TARMELO_STARTUP_OTHER"} <<'PY'
import os, statistics, subprocess, sys, time

runs, bare, programs = int(sys.argv[1]), sys.argv[2], sys.argv[3:]


def timed(path):
    """Wall and CPU (user + system) milliseconds of one whole run."""
    start = time.monotonic()
    child = subprocess.Popen([path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, _, usage = os.wait4(child.pid, 0)
    return (time.monotonic() - start) * 1000, (usage.ru_utime + usage.ru_stime) * 1000


for path in programs + [bare]:  # warm the page cache
    timed(path)
times = {path: [] for path in programs + [bare]}
for _ in range(runs):
    for path in programs + [bare]:
        times[path].append(timed(path))

median = statistics.median
print(f"runs {runs}")
for path in programs + [bare]:
    wall = [w for w, _ in times[path]]
    cpu = [c for _, c in times[path]]
    print(f"{path}\n    wall median {median(wall):7.1f} ms (min {min(wall):.1f}, max {max(wall):.1f})"
          f"   cpu median {median(cpu):7.1f} ms")


def paired(name, ours, theirs):
    walls = [a[0] / b[0] for a, b in zip(ours, theirs)]
    cpus = [a[1] / b[1] for a, b in zip(ours, theirs)]
    print(f"{name}\n    ratio wall median {median(walls):5.2f} (min {min(walls):.2f}, max {max(walls):.2f})"
          f"   cpu median {median(cpus):5.2f} (min {min(cpus):.2f}, max {max(cpus):.2f})")


for path in programs:
    paired(f"{path} / bare", times[path], times[bare])
# The change itself, round by round: on a busy machine this is steadier than either ratio to bare.
if len(programs) == 2:
    paired(f"{programs[0]} / {programs[1]}", times[programs[0]], times[programs[1]])
PY
