#!/usr/bin/env bash
# Builds the libFuzzer harnesses (fuzz/) with clang in build-fuzz/ and runs each for
# SECONDS (default 60) on a copy of its seed corpus, with its dictionary; prints the
# executions and crashes per harness and exits non-zero when any harness crashed.
#   ./scripts/fuzz.sh [SECONDS]
# FUZZ_JOBS=2 runs two harnesses at a time; FUZZ_ONLY="archive dataframe" picks some.
# New inputs go to build-fuzz/fuzz-run/, crash inputs to build-fuzz/fuzz-artifacts/;
# the committed corpora under fuzz/corpus/ are never written.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_PER_HARNESS=${1:-60}
./scripts/install-deps.sh

BUILD_DIR=build-fuzz
HARNESSES=(emb_stream dataframe bootloader_reply answers package_description archive image_decrypt
           sim_protocol settings_files signed_package output_readback)
if [ -n "${FUZZ_ONLY:-}" ]; then
  read -r -a HARNESSES <<<"$FUZZ_ONLY"
fi
declare -A DICT=([emb_stream]=emb [dataframe]=emb [bootloader_reply]=bootloader)
# Longest input per harness where the default (4096 bytes or the largest seed) is too short:
# the control socket refuses lines longer than 4096 bytes.
declare -A MAX_LEN=([sim_protocol]=12000)

LAUNCHER=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
  # A clean clone in another folder (CI) still hits the cache: the working directory that
  # debug information records is left out of the hash.
  export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
  LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" "${LAUNCHER[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKESTREL_GUI=OFF -DKESTREL_BENCH=OFF -DKESTREL_TESTS=OFF -DKESTREL_FUZZ=ON >/dev/null
targets=()
for h in "${HARNESSES[@]}"; do targets+=(--target "fuzz_$h"); done
cmake --build "$BUILD_DIR" -j"${JOBS:-$(nproc)}" "${targets[@]}"

RUN_DIR=$PWD/$BUILD_DIR/fuzz-run
ARTIFACTS=$PWD/$BUILD_DIR/fuzz-artifacts
rm -rf "$RUN_DIR"
mkdir -p "$RUN_DIR" "$ARTIFACTS"
# Leaks are real findings too: libFuzzer checks every input that allocated more than it
# freed. UBSan stops at the first report so that it counts as a crash.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen

run_one() {
  local h=$1 dir=$RUN_DIR/$1
  rm -rf "$ARTIFACTS/$h"
  mkdir -p "$dir/corpus" "$dir/tmp" "$ARTIFACTS/$h"
  cp -r fuzz/corpus/"$h"/. "$dir/corpus/"
  local dict=fuzz/dict/${DICT[$h]:-$h}.dict
  local extra=()
  if [ -n "${MAX_LEN[$h]:-}" ]; then extra=(-max_len="${MAX_LEN[$h]}"); fi
  set +e
  # The harness's scratch files go to its own temporary folder, removed afterwards.
  TMPDIR=$dir/tmp "$BUILD_DIR/fuzz/fuzz_$h" "$dir/corpus" -dict="$dict" \
    -max_total_time="$SECONDS_PER_HARNESS" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$ARTIFACTS/$h/" "${extra[@]}" >"$dir/log" 2>&1
  echo $? >"$dir/status"
  set -e
  rm -rf "$dir/tmp"
}

jobs_at_once=${FUZZ_JOBS:-1}
running=0
for h in "${HARNESSES[@]}"; do
  echo "fuzz: $h for ${SECONDS_PER_HARNESS} s"
  run_one "$h" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs_at_once" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

failed=0
printf '\n%-22s %14s %8s\n' harness executions crashes
for h in "${HARNESSES[@]}"; do
  dir=$RUN_DIR/$h
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -1)
  status=$(cat "$dir/status" 2>/dev/null || echo 1)
  crashes=$(find "$ARTIFACTS/$h" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  if [ "$status" -ne 0 ] && [ "$crashes" -eq 0 ]; then crashes=1; fi
  printf '%-22s %14s %8s\n' "$h" "${execs:-?}" "$crashes"
  if [ "$crashes" -ne 0 ]; then
    failed=1
    echo "  see $dir/log and $ARTIFACTS/$h/" >&2
  fi
done
exit $failed
