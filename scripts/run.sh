#!/usr/bin/env bash
# Installs what Kestrel needs, builds it and runs it against the connected chassis.
# When no candidate port exists, it starts the chassis simulator on a pseudo-terminal
# and points Kestrel at it through a run-time copy of the configuration.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
BIN=./build/bin

if "$BIN/kestrel-cli" ports >/dev/null 2>&1; then
  exec "$BIN/kestrel" "$@"
fi

RUN_DIR=$(mktemp -d "${TMPDIR:-/tmp}/kestrel-run.XXXXXX")
SIM_PID=""
cleanup() {
  if [ -n "$SIM_PID" ]; then kill "$SIM_PID" 2>/dev/null || true; wait "$SIM_PID" 2>/dev/null || true; fi
  rm -rf "$RUN_DIR"
}
trap cleanup EXIT INT TERM

"$BIN/kestrel-sim" --link "$RUN_DIR/chassis" --control "$RUN_DIR/adapter.sock" >"$RUN_DIR/sim.out" 2>"$RUN_DIR/sim.err" &
SIM_PID=$!
for _ in $(seq 100); do
  [ -s "$RUN_DIR/sim.out" ] && break
  sleep 0.05
done
PTY=$(sed -n 's/^PTY //p' "$RUN_DIR/sim.out" | head -n1)
if [ -z "$PTY" ]; then
  echo "kestrel: no chassis port found and the simulator did not start:" >&2
  cat "$RUN_DIR/sim.err" >&2
  exit 1
fi

sed -e "s|^ports=.*|ports=$PTY|" -e "s|^adapter=.*|adapter=sim:$RUN_DIR/adapter.sock|" \
  "$BIN/Config/Config.ini" >"$RUN_DIR/Config.ini"
echo "kestrel: no chassis port found; running against the built-in chassis simulator on $PTY"
KESTREL_CONFIG="$RUN_DIR/Config.ini" "$BIN/kestrel" "$@"
