#!/usr/bin/env bash
# Compares the traced lines (romtrace -n) of two builds on the corpus images,
# the examples, the cbios ROMs and seeded random images; prints each image
# whose output differs and exits 1 if any does.
# Usage: bench/same-output.sh reference-build-dir build-dir
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
ref="$(cd "$1" && pwd)/trace/romtrace"
new="$(cd "$2" && pwd)/trace/romtrace"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
fail=0 count=0

# check CPU FORMAT NAME: NAME.hex/.bin (and NAME.ctl) in the work folder
check() {
  local cpu=$1 fmt=$2 name=$3 a b
  a=$("$ref" -m "$cpu" "$fmt" -n "$name" 2>&1; echo "exit $?")
  b=$("$new" -m "$cpu" "$fmt" -n "$name" 2>&1; echo "exit $?")
  count=$((count + 1))
  if [ "$a" != "$b" ]; then
    echo "DIFFERS: $name ($cpu)"
    diff <(echo "$a") <(echo "$b") | head -5 || true
    fail=1
  fi
}

for img in "$here"/tests/corpus/images/*.hex; do
  base=$(basename "$img" .hex)
  cp "$img" "$base.hex"
  case "$base" in *-51) check 8051 -h "$base" ;; *) check z80 -h "$base" ;; esac
done

cp "$here"/examples/i8051/hello.hex "$here"/examples/i8051/hello.ctl .
check 8051 -h hello
cp "$here"/examples/z80/monitor.bin "$here"/examples/z80/monitor.ctl .
check z80 -b monitor
cp "$here"/examples/i8048/keypad.hex "$here"/examples/i8048/keypad.ctl .
check 8048 -h keypad
rm -f ./*.ctl

for rom in /usr/share/cbios/*.rom; do
  [ -r "$rom" ] || continue
  base=$(basename "$rom" .rom)
  cp "$rom" "$base.bin"
  check z80 -b "$base"
done
if [ -r /usr/share/cbios/cbios_main_msx2.rom ]; then
  cat /usr/share/cbios/cbios_{main_msx2,logo_msx2,music}.rom > cbios64.bin
  check z80 -b cbios64
fi

# random images from fixed seeds, so a difference can be reproduced
for seed in 1 2 3 4 5; do
  for size in 65536 8192 1024; do
    LC_ALL=C awk -v s="$seed" -v n="$size" 'BEGIN { srand(s); for (i = 0; i < n; i++) printf "%c", int(rand() * 256) }' \
      > "r$seed-$size.bin" < /dev/null
    check 8051 -b "r$seed-$size"
    check z80 -b "r$seed-$size"
    [ "$size" -gt 4096 ] || check 8048 -b "r$seed-$size"
  done
  head -c 4096 "r$seed-65536.bin" > "s$seed.bin"
  check 8048 -b "s$seed"
done
echo "$count images compared"
exit $fail
