#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks that every manual page is
# in place and that every installed program runs: its usage text, and one
# small job on a scratch directory.
#
# check-install.sh BUILD_DIR PREFIX BINDIR MANDIR PAGE... -- TOOL...
set -u

build=$1 prefix=$2 bindir=$3 mandir=$4
shift 4
pages=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  pages+=("$1")
  shift
done
[ $# -gt 0 ] && shift
tools=("$@")

status=0
fail() {
  echo "FAIL: $*"
  status=1
}

rm -rf "$prefix"
if ! out=$(cmake --install "$build" --prefix "$prefix" 2>&1); then
  echo "FAIL: cmake --install:"$'\n'"$out"
  exit 1
fi

for page in "${pages[@]}"; do
  base=$(basename "$page")
  installed="$prefix/$mandir/man${base##*.}/$base"
  if [ ! -f "$installed" ]; then
    fail "$base is not installed as $installed"
  elif ! cmp -s "$page" "$installed"; then
    fail "$installed differs from $page"
  fi
done

work="$prefix/scratch"
mkdir -p "$work"
cd "$work" || exit 1
work=$(pwd -P)  # the path as the system gives it, as hobbin prints it
# A small image: an 8051 ljmp to 0003, an 8048 jmp, a Z80 and 8080 nop or two.
printf '\002\000\003\000\000\000' > prog.bin

for tool in "${tools[@]}"; do
  exe="$prefix/$bindir/$tool"
  if [ ! -x "$exe" ]; then
    fail "$tool is not installed as $exe"
    continue
  fi

  # Without arguments every program prints its usage text; the filters end
  # with status 1, the others with 0. romtrace, whose processor option is
  # required, calls that a usage error and points to --help, which prints it.
  expected=0
  case $tool in nolter | wendle | romtrace) expected=1 ;; esac
  out=$("$exe" 2>&1)
  rc=$?
  [ "$rc" = "$expected" ] || fail "$tool without arguments exits $rc, not $expected"
  asked="without arguments"
  if [ "$tool" = romtrace ]; then
    grep -q -- '--help' <<<"$out" || fail "romtrace without arguments does not point to --help:"$'\n'"$out"
    asked="with --help"
    out=$("$exe" --help 2>&1)
    rc=$?
    [ "$rc" = 0 ] || fail "romtrace --help exits $rc, not 0"
  fi
  grep -qi usage <<<"$out" || fail "$tool $asked prints no usage text"

  case $tool in
    vak | pelk | mub | rix)
      ext=$tool
      case $tool in pelk) ext=z80 ;; esac
      rm -f "prog.$ext"
      out=$("$exe" prog b 2>&1)
      rc=$?
      [ "$rc" = 0 ] || fail "$tool prog b exits $rc:"$'\n'"$out"
      grep -q 'Done' <<<"$out" || fail "$tool prog b does not end with Done"
      grep -qx $'\tend' "prog.$ext" 2>/dev/null || fail "$tool wrote no complete listing prog.$ext"
      ;;
    nolter)
      printf 'one\r\ntwo\r\n' > dos.txt
      "$exe" dos.txt unix.txt >/dev/null 2>&1 || fail "nolter dos.txt unix.txt fails"
      [ "$(cat unix.txt 2>/dev/null)" = $'one\ntwo' ] || fail "nolter left carriage returns"
      ;;
    wendle)
      printf 'loop:\tdjnz r7,loop ; Count\n' > low.asm
      "$exe" low.asm up.asm >/dev/null 2>&1 || fail "wendle low.asm up.asm fails"
      [ "$(cat up.asm 2>/dev/null)" = $'LOOP:\tDJNZ R7,LOOP ; Count' ] || fail "wendle converted wrongly"
      ;;
    romtrace)
      # An 8051 image: a jump from the reset address to a loop, text behind it.
      # The user's line stays above the marker, the trace writes below it.
      printf '\002\000\010\377\377\377\377\377\200\376Hello!\r\n\000' > trace.bin
      printf 'L 8 main\n' > trace.ctl
      out=$("$exe" -m 8051 trace 2>&1)
      rc=$?
      [ "$rc" = 0 ] || fail "romtrace -m 8051 trace exits $rc:"$'\n'"$out"
      grep -q '^trace.ctl: 1 line kept' <<<"$out" || fail "romtrace prints no summary:"$'\n'"$out"
      expected_ctl=$'L 8 main\n; ---- romtrace: the lines below are traced; each run rewrites them, edit above this line ----'
      [ "$(head -n 2 trace.ctl 2>/dev/null)" = "$expected_ctl" ] ||
        fail "romtrace did not keep the user's line above the marker:"$'\n'"$(cat trace.ctl 2>/dev/null)"
      grep -qx 'L 0000 reset' trace.ctl 2>/dev/null || fail "romtrace did not name the reset vector"
      grep -qx 'T 000a-0012' trace.ctl 2>/dev/null || fail "romtrace did not find the text at 000a"
      ;;
    hobbin)
      out=$("$exe" -l 'PROG.B?N' 2>&1)
      rc=$?
      [ "$rc" = 0 ] || fail "hobbin -l exits $rc:"$'\n'"$out"
      grep -q "$work/prog.bin" <<<"$out" || fail "hobbin -l does not find prog.bin:"$'\n'"$out"
      ;;
  esac
done

[ "$status" = 0 ] && echo "installed ${#pages[@]} pages and ${#tools[@]} programs: ${tools[*]}"
exit "$status"
