#!/usr/bin/env bash
# Times a disassembler on a 64 KB image of random bytes (binary input, with -d).
# Usage: bench/bench.sh [program] [runs]
#   program  the disassembler to time (default build/i8051/vak)
#   runs     how many runs to average (default 20)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
prog="${1:-$here/build/i8051/vak}"
runs="${2:-20}"
case "$prog" in /*) ;; *) prog="$PWD/$prog" ;; esac
if [ ! -x "$prog" ]; then
  echo "no program at $prog (build first: cmake -S . -B build && cmake --build build)" >&2
  exit 1
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
head -c 65536 /dev/urandom > image.bin

now() { date +%s%N; }
time_runs() { # command... ; prints the mean in milliseconds
  local start end
  start=$(now)
  for ((k = 0; k < runs; k++)); do "$@" > /dev/null; done
  end=$(now)
  awk -v d="$((end - start))" -v n="$runs" 'BEGIN { printf "%.2f", d / n / 1000000 }'
}

disasm=$(time_runs "$prog" image b d)
plain=$(time_runs "$prog" image b)
start=$(time_runs "$prog")
copy=$(time_runs cp image.bin copy.bin)
out=$(ls image.* | grep -v '\.bin$' | head -1)
echo "program:              $prog"
echo "64 KB image, -d:      $disasm ms per run ($(wc -c < "$out") bytes written)"
echo "64 KB image:          $plain ms per run"
echo "usage text only:      $start ms per run (start-up)"
echo "cp of the image:      $copy ms per run"
