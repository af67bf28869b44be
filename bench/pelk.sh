#!/usr/bin/env bash
# pelk against z80-unknown-coff-objdump -D on a 64 KB image of random bytes,
# side by side in one run: both tools disassemble the same image into a file,
# turn about, for a number of rounds; the medians are compared.
#
#   bench/pelk.sh [path/to/pelk] [rounds]
#
# Ends with exit code 1 when pelk is not at least three times faster.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
pelk="${1:-$here/build/z80/pelk}"
rounds="${2:-21}"
objdump=z80-unknown-coff-objdump

command -v "$objdump" >/dev/null || { echo "$objdump is not installed (package binutils-z80)"; exit 2; }
[ -x "$pelk" ] || { echo "no pelk at $pelk (build first)"; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# The same random image every time: a fixed linear congruential sequence.
LC_ALL=C awk 'BEGIN { x = 12345; for (i = 0; i < 65536; i++) { x = (x * 1103515245 + 12345) % 2147483648; printf "%c", int(x / 65536) % 256 } }' \
    > random.bin
[ "$(wc -c < random.bin)" -eq 65536 ] || { echo "image is not 64 KB"; exit 2; }

now() { date +%s%N; }
pelk_times=()
objdump_times=()
for ((r = 0; r < rounds; r++)); do
    t0=$(now)
    "$pelk" random b > /dev/null
    t1=$(now)
    "$objdump" -D -b binary -m z80 random.bin > random.objdump
    t2=$(now)
    pelk_times+=($(( (t1 - t0) / 1000 )))
    objdump_times+=($(( (t2 - t1) / 1000 )))
done

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
minimum() { printf '%s\n' "$@" | sort -n | head -1; }
pm=$(median "${pelk_times[@]}")
om=$(median "${objdump_times[@]}")
pmin=$(minimum "${pelk_times[@]}")
omin=$(minimum "${objdump_times[@]}")

printf 'image       64 KB of random bytes, %d rounds\n' "$rounds"
printf 'pelk        median %6d us   best %6d us   %8d bytes of listing\n' "$pm" "$pmin" "$(wc -c < random.z80)"
printf 'objdump -D  median %6d us   best %6d us   %8d bytes of listing\n' "$om" "$omin" "$(wc -c < random.objdump)"
ratio=$(awk -v o="$om" -v p="$pm" 'BEGIN { printf "%.1f", o / p }')
printf 'pelk is %sx as fast (medians)\n' "$ratio"
awk -v o="$om" -v p="$pm" 'BEGIN { exit !(o >= 3 * p) }' || { echo "pelk is less than three times faster"; exit 1; }
