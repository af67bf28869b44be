#!/usr/bin/env bash
# Times romtrace against the disassembler on 64 KB images: random bytes (every
# byte reachable, the tracer's worst case), and, when Debian's cbios package is
# there, an image of real Z80 code (the MSX2 main ROM at 0000, its logo ROM at
# 8000, the music ROM at c000). Each line gives the mean of the runs in ms.
# Usage: bench/romtrace.sh [build-dir] [runs]
#   build-dir  where the programs are (default build)
#   runs       how many runs to average (default 20)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
runs="${2:-20}"
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
romtrace="$build/trace/romtrace"
for prog in "$romtrace" "$build/i8051/vak" "$build/z80/pelk"; do
  if [ ! -x "$prog" ]; then
    echo "no program at $prog (build first: cmake -S . -B build && cmake --build build)" >&2
    exit 1
  fi
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

now() { date +%s%N; }
time_runs() { # command... ; prints the mean in milliseconds
  local start end
  start=$(now)
  for ((k = 0; k < runs; k++)); do "$@" > /dev/null 2>&1; done
  end=$(now)
  awk -v d="$((end - start))" -v n="$runs" 'BEGIN { printf "%.2f", d / n / 1000000 }'
}

# bench NAME CPU DISASSEMBLER IMAGE: romtrace -n, romtrace writing the control
# file, and the disassembler with -d, without and with that file.
bench() {
  local name=$1 cpu=$2 dis=$3 image=$4
  cp "$image" "$name.bin"
  rm -f "$name.ctl"
  local trace_n trace_w plain traced lines
  trace_n=$(time_runs "$romtrace" -m "$cpu" -b -n "$name")
  trace_w=$(time_runs "$romtrace" -m "$cpu" -b "$name")
  lines=$(($(wc -l < "$name.ctl") - 1))
  mv "$name.ctl" "$name.traced"
  plain=$(time_runs "$dis" "$name" b d)
  cp "$name.traced" "$name.ctl"
  traced=$(time_runs "$dis" "$name" b d)
  printf '%-22s romtrace -n %7s   romtrace %7s   %s -d %7s   %s -d with the traced file %7s   (%d traced lines)\n' \
    "$name ($cpu)" "$trace_n" "$trace_w" "$(basename "$dis")" "$plain" "$(basename "$dis")" "$traced" "$lines"
  # The goal: tracing takes no longer than disassembling (a ratio of at most 1).
  awk -v t="$trace_w" -v d="$plain" -v n="$name" -v dis="$(basename "$dis")" 'BEGIN {
    r = t / d
    printf "%-22s ratio romtrace / %s -d = %.2f  (%s)\n", n, dis, r, r <= 1 ? "within the goal of 1" : "over the goal of 1"
  }'
}

head -c 65536 /dev/urandom > random.img
bench random-8051 8051 "$build/i8051/vak" random.img
bench random-z80 z80 "$build/z80/pelk" random.img

rom=/usr/share/cbios
if [ -r "$rom/cbios_main_msx2.rom" ] && [ -r "$rom/cbios_logo_msx2.rom" ] && [ -r "$rom/cbios_music.rom" ]; then
  cat "$rom/cbios_main_msx2.rom" "$rom/cbios_logo_msx2.rom" "$rom/cbios_music.rom" > cbios.img
  bench cbios-64k z80 "$build/z80/pelk" cbios.img
else
  echo "cbios ROMs not found ($rom): the image of real code is left out"
fi
echo "($runs runs each; $(nproc 2>/dev/null || echo ?) processors, load $(cut -d' ' -f1 /proc/loadavg 2>/dev/null || echo ?))"
