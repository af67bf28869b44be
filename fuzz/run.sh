#!/usr/bin/env bash
# Builds the fuzz targets with clang (own build directory, build-fuzz/) and
# runs each for a bounded time from its seed corpus in fuzz/corpus/<target>/.
# Fails when any target finds a crash, a leak or an input slower than one
# second; the input is left in build-fuzz/artifacts/.
#
#   bash fuzz/run.sh SECONDS [TARGET...]
#
# FUZZ_JOBS runs that many targets side by side (default 1); FUZZ_WORKERS
# gives each target that many fuzzing processes (default 1), whose
# executions add up; FUZZ_BUILD_DIR names another build directory.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: fuzz/run.sh SECONDS [TARGET...]}
shift
jobs=${FUZZ_JOBS:-1}
workers=${FUZZ_WORKERS:-1}
build=${FUZZ_BUILD_DIR:-build-fuzz}

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DROMTOOLS_FUZZ=ON -DROMTOOLS_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)"

if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < "$build/fuzz-targets.txt"
fi

# Longest input per target: patterns and lines are short, images are not.
max_len() {
  case $1 in
    hobbin_pattern) echo 512 ;;
    *) echo 4096 ;;
  esac
}

run_one() {
  local t=$1 work=$build/corpus/$1 log=$build/logs/$1.log
  mkdir -p "$work" "$build/artifacts" "$build/logs"
  local opts=(-max_total_time="$seconds" -timeout=1 -rss_limit_mb=2048 -max_len="$(max_len "$t")"
              -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-")
  local status=0
  if [ "$workers" -gt 1 ]; then
    # Independent processes on one shared corpus; each prints its own stats.
    local pids=() i
    for ((i = 0; i < workers; i++)); do
      "$build/fuzz/fuzz_$t" "${opts[@]}" -seed=$((i + 1)) -reload=1 "$work" "fuzz/corpus/$t" \
        >"$log.$i" 2>&1 &
      pids+=($!)
    done
    for i in "${pids[@]}"; do wait "$i" || status=1; done
    cat "$log".* > "$log"
    rm -f "$log".*
  else
    "$build/fuzz/fuzz_$t" "${opts[@]}" "$work" "fuzz/corpus/$t" >"$log" 2>&1 || status=1
  fi
  local runs
  runs=$(awk '/stat::number_of_executed_units/ { n += $2 } END { print n + 0 }' "$log")
  if [ $status -ne 0 ]; then
    printf 'FAIL  %-24s %12s executions  (see %s)\n' "$t" "$runs" "$log"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|\*\*\* fuzz target|artifact_prefix|Test unit written)' "$log" | head -20 || true
    return 1
  fi
  printf 'ok    %-24s %12s executions\n' "$t" "$runs"
}

export -f run_one max_len
export build seconds workers
failed=0
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} || failed=1
exit $failed
