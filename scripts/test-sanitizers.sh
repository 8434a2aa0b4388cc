#!/usr/bin/env bash
# Builds the non-GUI tests with AddressSanitizer and UndefinedBehaviorSanitizer in a
# second build folder and runs them.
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
cmake -S . -B build-asan "${LAUNCHER[@]}" -DCMAKE_BUILD_TYPE=Debug -DKESTREL_GUI=OFF -DKESTREL_BENCH=OFF -DKESTREL_SANITIZE=ON
cmake --build build-asan -j"${JOBS:-$(nproc)}" --target kestrel_tests
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Most tests wait on the simulator (pacing, restarts, time limits) rather than compute, so
# more of them run at once than there are cores.
ctest --test-dir build-asan -L core --output-on-failure --timeout 300 -j"${TEST_JOBS:-$(( $(nproc) * 3 ))}"
