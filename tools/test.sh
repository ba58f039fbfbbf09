#!/usr/bin/env bash
# Installs the packages, builds everything with the test hooks on, and runs every test.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/tools/install-deps.sh"
build="${BUILD_DIR:-$here/build}"
# The test build carries no debug information (a third of the compile time; a crash still prints
# its backtrace from the exported symbols) and is not optimised: -O0 compiles the library's batches
# a seventh faster, while a test spends about 3 % of its CPU time in the library's own code (the
# rest in Qt, libpng and the event loop). Releases and benchmarks keep full optimisation
# (tools/run.sh, and the build docs/DEVELOPING.md gives for benchmarks); this build's benchmarks
# are only listed, never timed.
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_TEST_HOOKS=ON \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O0 -DNDEBUG" "-DQUORVANE_TEST_CODE_FLAGS=-O0;-g0" \
  "-DQUORVANE_BENCH_CODE_FLAGS=-O0;-g0"
cmake --build "$build" --parallel "$(nproc)"
cd "$build"
export QT_QPA_PLATFORM=offscreen
# Many tests spend more time waiting on the event loop (loopback replies, timers) than computing:
# a machine of few cores runs twice as many at once as it has cores.
jobs=$(nproc)
if [ "$jobs" -lt 8 ]; then jobs=$((jobs * 2)); fi
ctest --output-on-failure --parallel "$jobs" --timeout 300
