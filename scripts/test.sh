#!/usr/bin/env bash
# Installs what the build and the tests need, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
# Most tests wait on the simulator (pacing, restarts, time limits) rather than compute, so
# more of them run at once than there are cores; the window tests run one at a time anyway.
TESTS=(ctest --test-dir build --output-on-failure --timeout 300 -j"${TEST_JOBS:-$(( $(nproc) * 3 ))}")
# The keyboard hook and the desktop key observer need an X server; without a display (CI,
# a console login) the run gets a virtual one, so those tests run instead of being skipped.
# The window tests themselves stay on the offscreen platform. -noreset: an X server resets
# when its last client leaves and refuses connections meanwhile, which a test that stops and
# starts the observer in a row would run into.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
  echo "test: no display, running the tests under xvfb-run"
  xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" "${TESTS[@]}"
else
  "${TESTS[@]}"
fi
