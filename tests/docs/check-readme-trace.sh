#!/usr/bin/env bash
# Runs the README's romtrace walk-throughs (the 8051 hello example and the Z80
# monitor tour) with the built programs and checks that each output the README
# shows is what they print.
#
# check-readme-trace.sh SOURCE_DIR BUILD_DIR
set -u

src=$1 build=$2
readme=$src/README.md
export PATH="$build/trace:$build/z80:$build/i8051:$PATH"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

# block_after TEXT: the first fenced block of the README that begins below the
# first line holding TEXT.
block_after() {
  awk -v text="$1" '
    /^```/ { fence = !fence; if (taking && !fence) exit; if (found && fence) { taking = 1; next } }
    taking { print; next }
    !found && index($0, text) { found = 1 }
  ' "$readme"
}

# check WHAT TEXT ACTUAL: the block below TEXT is ACTUAL.
check() {
  local expected
  expected=$(block_after "$2")
  if [ -z "$expected" ]; then
    echo "FAIL: $1: no block below \"$2\" in README.md"
    status=1
  elif [ "$expected" != "$3" ]; then
    echo "FAIL: $1: README.md shows other lines than the programs print"
    diff <(printf '%s\n' "$expected") <(printf '%s\n' "$3")
    status=1
  fi
}

# The 8051 example.
mkdir -p "$work/ex" && cp -r "$src/examples/." "$work/ex/"
cd "$work/ex/i8051" || exit 1
cp hello.hex bare.hex
check "hello traced" "romtrace -m 8051 bare && cat bare.ctl" "$(romtrace -m 8051 bare 2>&1 && cat bare.ctl)"

# The Z80 tour, step by step.
mkdir "$work/tour" && cp "$src/examples/z80/monitor.bin" "$work/tour/"
cd "$work/tour" || exit 1
check "first trace" "romtrace -m z80 monitor" "$(romtrace -m z80 monitor 2>&1)"
check "traced lines" "cat monitor.ctl" "$(cat monitor.ctl)"
pelk monitor >/dev/null
step() { # HEADING LINE: the listing's change when LINE goes above the marker
  cp monitor.z80 old.z80
  sed -i "/^; ---- romtrace/i $2" monitor.ctl
  romtrace -m z80 monitor >/dev/null
  pelk monitor >/dev/null
  check "$1" "$1" "$(diff old.z80 monitor.z80)"
}
step "**A label.**" "L 100 start"
step "**Code.**" "C 1d2-1d3"
step "**A word.**" "W 1fa"
step "**A symbol.**" "S 80 uart_data"
check "lines after the steps" "shows your four lines above the marker" "$(cat monitor.ctl)"
cp "$src/examples/z80/monitor.ctl" .
echo 'C 1d2-1d3' >>monitor.ctl
check "trace under the hand-written file" "echo 'C 1d2-1d3' >> monitor.ctl" "$(romtrace -m z80 monitor 2>&1)"

exit $status
