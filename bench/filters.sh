#!/usr/bin/env bash
# Measures nolter against `tr -d '\r'` on a 1 GiB file with DOS line ends,
# side by side in one run, and wendle on the same file for comparison.
# Usage: bench/filters.sh [build-dir]   (default: build)
# Fails when nolter reaches less than half of tr's throughput.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
nolter=$build/filters/nolter
wendle=$build/filters/wendle
for exe in "$nolter" "$wendle"; do
  [[ -x $exe ]] || { echo "missing $exe: build first" >&2; exit 2; }
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# 1 MiB of assembler lines with CR LF ends, repeated to 1 GiB.
awk 'BEGIN { ORS = "\r\n"; n = 0
  while (n < 1048576) { line = sprintf("loop%d:\tdjnz r7,loop%d\t; count down %d", NR, NR, NR++)
                        print line; n += length(line) + 2 } }' > "$tmp/chunk"
head -c 1048576 "$tmp/chunk" > "$tmp/mib"
for _ in $(seq 1024); do cat "$tmp/mib"; done > "$tmp/big"
size=$(stat -c %s "$tmp/big")
cat "$tmp/big" > /dev/null   # into the page cache

have_time=0
[[ -x /usr/bin/time ]] && have_time=1

# Runs a shell command line, prints "seconds peak-KiB" (peak "-" without
# /usr/bin/time). Both tools run through sh, so they pay the same start-up.
measure() {
  rm -f "$tmp/out"
  if (( have_time )); then
    /usr/bin/time -f '%e %M' -o "$tmp/time" sh -c "$1"
    cat "$tmp/time"
  else
    local t0 t1
    t0=$(date +%s%N); sh -c "$1"; t1=$(date +%s%N)
    awk -v ns=$(( t1 - t0 )) 'BEGIN { printf "%.2f -\n", ns / 1e9 }'
  fi
}
mibs() { awk -v s="$size" -v t="$1" 'BEGIN { printf "%.0f", s / 1048576 / (t > 0 ? t : 0.01) }'; }

# Each tool writes once to a file in the temporary directory and once to
# /dev/null, where the file system no longer dominates the figure.
declare -A cmd=(
  [tr]="tr -d '\r' < '$tmp/big' > '$tmp/out'"
  [nolter]="'$nolter' '$tmp/big' '$tmp/out'"
  [tr-null]="tr -d '\r' < '$tmp/big' > /dev/null"
  [nolter-null]="'$nolter' '$tmp/big' /dev/null"
  [wendle]="'$wendle' '$tmp/big' '$tmp/out'"
  [wendle-null]="'$wendle' '$tmp/big' /dev/null"
)
declare -A best=()

printf '%-12s %5s %9s %8s %10s\n' tool round seconds MiB/s peak-KiB
for round in 1 2 3; do
  for tool in tr nolter tr-null nolter-null; do
    read -r secs peak < <(measure "${cmd[$tool]}")
    rate=$(mibs "$secs")
    printf '%-12s %5d %9s %8s %10s\n' "$tool" "$round" "$secs" "$rate" "$peak"
    (( rate > ${best[$tool]:-0} )) && best[$tool]=$rate
    if [[ $tool == tr && $round == 1 ]]; then
      mv "$tmp/out" "$tmp/expected"
    elif [[ $tool == nolter ]] && ! cmp -s "$tmp/out" "$tmp/expected"; then
      echo "nolter output differs from tr's" >&2
      exit 1
    fi
  done
done
read -r secs peak < <(measure "${cmd[wendle-null]}")
printf '%-12s %5d %9s %8s %10s\n' wendle-null 1 "$secs" "$(mibs "$secs")" "$peak"
read -r secs peak < <(measure "${cmd[wendle]}")
printf '%-12s %5d %9s %8s %10s\n' wendle 1 "$secs" "$(mibs "$secs")" "$peak"
cmp -s "$tmp/out" "$tmp/big" && { echo "wendle changed nothing" >&2; exit 1; }
[[ $(stat -c %s "$tmp/out") == "$size" ]] || { echo "wendle changed the size" >&2; exit 1; }

echo "best of 3 ($size bytes): to a file tr ${best[tr]} MiB/s, nolter ${best[nolter]} MiB/s;" \
     "to /dev/null tr ${best[tr-null]} MiB/s, nolter ${best[nolter-null]} MiB/s"
if (( best[nolter] * 2 < best[tr] || best[nolter-null] * 2 < best[tr-null] )); then
  echo "nolter is below half of tr's throughput" >&2
  exit 1
fi
