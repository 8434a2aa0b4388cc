#!/usr/bin/env bash
# Installs what Kestrel needs, builds it and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
exec ./build/bin/kestrel "$@"
