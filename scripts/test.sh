#!/usr/bin/env bash
# Installs what the build and the tests need, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
# Most tests wait on the simulator (pacing, restarts, time limits) rather than compute, so
# more of them run at once than there are cores; the window tests run one at a time anyway.
ctest --test-dir build --output-on-failure --timeout 300 -j"${TEST_JOBS:-$(( $(nproc) * 3 ))}"
