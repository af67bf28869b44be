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
  # with status 1, the others with 0.
  expected=0
  case $tool in nolter | wendle | romtrace) expected=1 ;; esac
  out=$("$exe" 2>&1)
  rc=$?
  [ "$rc" = "$expected" ] || fail "$tool without arguments exits $rc, not $expected"
  grep -qi usage <<<"$out" || fail "$tool without arguments prints no usage text"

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
      rm -f prog.ctl
      out=$("$exe" -m 8051 -b prog 2>&1)
      rc=$?
      [ "$rc" = 0 ] || fail "romtrace -m 8051 -b prog exits $rc:"$'\n'"$out"
      grep -q '^; ---- romtrace:' prog.ctl 2>/dev/null || fail "romtrace wrote no marker into prog.ctl"
      grep -qx 'L 0000 reset' prog.ctl 2>/dev/null || fail "romtrace did not name the reset vector"
      rm -f prog.ctl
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
