#!/usr/bin/env bash
# Builds the test suite with AddressSanitizer and UndefinedBehaviorSanitizer into a build tree of
# its own and runs it. Any report fails its test: undefined behaviour ends the process at once
# (-fno-sanitize-recover=undefined), ASan stops at its first report, and LeakSanitizer checks before
# a test executable leaves (tests/support/test_main.cpp). Leak suppressions live in
# tools/sanitizers/ and name only code outside the project (Qt and system libraries), each with its
# reason. UBSan cannot suppress a report it may not recover from, so undefined behaviour is
# always mended where it arises.
#
#   tools/sanitize.sh                 build into build-asan and run every test
#   tools/sanitize.sh -R company      pass further arguments to ctest
#   BUILD_DIR=/tmp/asan JOBS=2 CTEST_JOBS=4 tools/sanitize.sh
#
# Not run here: the e2e probes and the Windows runner's tests under Wine. The e2e probes drive the
# real program in a virtual X server against fixed limits on its start-up time and its idle CPU,
# which a sanitized build (several times slower) cannot be held to; the Windows runner is
# cross-built with MinGW and runs under Wine, outside anything these sanitizers instrument.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${BUILD_DIR:-$here/build-asan}"
jobs="${JOBS:-4}"
ctest_jobs="${CTEST_JOBS:-6}"
sanitizers="$here/tools/sanitizers"

flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_TEST_HOOKS=ON \
  -DQUORVANE_BUILD_BENCHMARKS=OFF -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
  "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g -DNDEBUG" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" \
  "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address,undefined"

# Every test executable and the tools the suite runs; not `all`, which also cross-builds the
# Windows runner.
mapfile -t targets < <(cmake --build "$build" --target help | sed -n 's/^\(tests_[A-Za-z0-9_]*\|indicator_dump\): phony$/\1/p')
cmake --build "$build" --parallel "$jobs" --target "${targets[@]}"

export QT_QPA_PLATFORM=offscreen
# A report ends the test with its own exit code; Qt Test's crash handler (which attaches a
# debugger for a stack the report already holds) stays out of the way.
export QTEST_DISABLE_STACK_DUMP=1
export ASAN_OPTIONS="detect_stack_use_after_return=1:strict_init_order=1:check_initialization_order=1:detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$sanitizers/lsan.supp:print_suppressions=0"
cd "$build"
ctest --output-on-failure --parallel "$ctest_jobs" --timeout 600 -E '^(e2e|win_e2e)\.' "$@"
