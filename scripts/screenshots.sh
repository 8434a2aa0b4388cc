#!/usr/bin/env bash
# Writes the main window's pages, in English and Chinese, as PNG files into docs/images/
# (or the folder given), each against the chassis simulator on the offscreen platform.
set -euo pipefail
cd "$(dirname "$0")/.."
OUT=${1:-docs/images}
./scripts/install-deps.sh >/dev/null
BUILD_DIR=${BUILD_DIR:-build} ./scripts/build.sh >/dev/null
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
for lang in en cn; do
  "${BUILD_DIR:-build}/bin/kestrel-screenshots" --lang "$lang" --out "$OUT"
done
