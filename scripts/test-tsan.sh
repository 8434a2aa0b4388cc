#!/usr/bin/env bash
# Builds the non-GUI tests with ThreadSanitizer in their own build folder and runs them.
# A report of a data race fails the test that caused it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
LAUNCHER=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
  # A clean clone in another folder (CI) still hits the cache: the working directory that
  # debug information records is left out of the hash.
  export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
  LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build-tsan "${LAUNCHER[@]}" -DCMAKE_BUILD_TYPE=Debug -DKESTREL_GUI=OFF -DKESTREL_BENCH=OFF -DKESTREL_TSAN=ON
cmake --build build-tsan -j"${JOBS:-$(nproc)}" --target kestrel_tests
# report_signal_unsafe=0: the crash handler's tests raise fatal signals on purpose, and after
# the dump is written the handler runs the crash callback (a log line and the logger's
# shutdown), which is not async-signal-safe by design and is bounded by an alarm.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:report_signal_unsafe=0:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp}
# Most tests wait on the simulator (pacing, restarts, time limits) rather than compute, so
# more of them run at once than there are cores.
ctest --test-dir build-tsan -L core --output-on-failure --timeout 300 -j"${TEST_JOBS:-$(( $(nproc) * 2 ))}"
