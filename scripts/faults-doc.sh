#!/usr/bin/env bash
# Writes docs/faults.md from the fault matrix's table (tests/cli/faultrows.h). The test
# suite's FaultMatrixDoc.IsCurrent fails while the committed page differs from the table.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
cmake --build "$BUILD_DIR" -j"${JOBS:-2}" --target kestrel_tests
KESTREL_WRITE_FAULTS_MD="$PWD/docs/faults.md" "$BUILD_DIR/bin/kestrel_tests" --gtest_filter='FaultMatrixDoc.*'
echo "docs/faults.md written"
