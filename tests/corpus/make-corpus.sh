#!/usr/bin/env bash
# Rebuilds the corpus from its sources: the C programs with sdcc for the 8051 and
# the Z80, the assembler programs with pasmo, each image's truth from the tools'
# own listings, and corpus.list. Then checks every truth: it covers each loaded
# byte once, and vak or pelk, told the truth's data ranges, lists every true
# instruction at its start with its length and every data byte as data.
#
#   make-corpus.sh           rebuild images/ and corpus.list in place
#   make-corpus.sh --check   rebuild in a scratch folder and compare with them
#
# BUILD names the build folder whose vak, pelk and trace-score check the truth
# (default: build/ at the top of the tree; configured and built when needed).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD:-$root/build}
libsrc=${SDCC_LIBSRC:-/usr/share/sdcc/lib/src}
mode=${1:-}
case "$mode" in "" | --check) ;; *) echo "usage: $0 [--check]" >&2; exit 2 ;; esac

# Without the tools, or with another sdcc than the corpus was made with, --check
# cannot compare: it is skipped (exit status 77), unless CI is set.
unable() { # message
    echo "make-corpus: $1" >&2
    if [ "$mode" = --check ] && [ -z "${CI:-}" ]; then exit 77; fi
    exit 2
}
# shellcheck source=../support/peer-tool.sh
. "$root/tests/support/peer-tool.sh"
missing() { # tool package
    if [ "$mode" = --check ]; then peer_tool_missing "$1" "Debian package $2"; fi
    unable "$1 is not installed (Debian package $2)"
}
for tool in sdcc:sdcc sdas8051:sdcc sdasz80:sdcc pasmo:pasmo awk:mawk; do
    command -v "${tool%%:*}" >/dev/null || missing "${tool%%:*}" "${tool#*:}"
done
[ -d "$libsrc" ] || missing "$libsrc" sdcc-libraries
sdcc_version=$(sdcc -v | sed -n '1s/.* \([0-9][0-9.]*\) .*/\1/p')
if [ "$mode" = --check ]; then
    made_with=$(sed -n '1s/.*: sdcc \([0-9.]*\) .*/\1/p' "$here/images/cmdshell-51.truth")
    [ "$sdcc_version" = "$made_with" ] || unable "sdcc $sdcc_version is not $made_with, the version the corpus was made with"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ "$mode" = --check ]; then out=$work/out; else out=$here; fi
mkdir -p "$out/images"

# The C programs: image name, processor, source, sdcc options.
c_programs="
cmdshell-51   8051 cmdshell --model-small
keypad-51     8051 keypad   --model-small --opt-code-size
messages-51   8051 messages --model-medium
report-51     8051 report   --model-large --opt-code-speed
crc-51        8051 crc      --model-small --opt-code-speed
vm-51         8051 vm       --model-medium --opt-code-size
irq-51        8051 irq      --model-small
lookup-51     8051 lookup   --model-large
fsm-51        8051 fsm      --model-small --stack-auto
calc-51       8051 calc     --model-small --stack-auto --opt-code-size
lcd-51        8051 lcd      --model-large --stack-auto
cmdshell-z80  z80  cmdshell
keypad-z80    z80  keypad   --opt-code-size
messages-z80  z80  messages --opt-code-speed
report-z80    z80  report   --opt-code-size
crc-z80       z80  crc      --opt-code-speed
vm-z80        z80  vm       --reserve-regs-iy
irq-z80       z80  irq
lookup-z80    z80  lookup   --fno-omit-frame-pointer
fsm-z80       z80  fsm      --opt-code-size --callee-saves-bc
calc-z80      z80  calc     --opt-code-speed --reserve-regs-iy
lcd-z80       z80  lcd      --opt-code-size
"

# The assembler programs: image name, source, entry points beside the vectors.
asm_programs="
monitor-z80   monitor
tokens-z80    tokens
terminal-z80  terminal 0003 0006 0009 000c
cpmtool-z80   cpmtool  0100
"

# Truth lines from the listings, sorted, data runs joined, with a header.
finish_truth() { # header
    LC_ALL=C sort | awk -v header="$1" '
        function hexval(s,    i, v) {
            v = 0
            for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
            return v
        }
        function flush() { if (run) printf "%04x D %d\n", run_start, run; run = 0 }
        BEGIN { print "# " header }
        {
            a = hexval($1)
            if ($2 == "D") {
                if (run && a == run_start + run) run += $3
                else { flush(); run_start = a; run = $3 }
            } else {
                flush()
                printf "%04x I %d\n", a, $3
            }
        }
        END { flush() }'
}

# Source of a library module of sdcc's: C, or assembler of the port.
library_source() { # module port-folder
    local m=$1 port=$2
    for f in "$libsrc/$port/$m.asm" "$libsrc/$port/$m.s" "$libsrc/$m.c"; do
        [ -f "$f" ] && { echo "$f"; return; }
    done
    echo "make-corpus: no source for the library module $m" >&2
    return 1
}

build_c() { # name cpu program options...
    local name=$1 cpu=$2 prog=$3
    shift 3
    local opts=("$@") dir=$work/$name
    local port asm libdir link=() first=()
    mkdir -p "$dir/probe"
    cd "$dir"
    if [ "$cpu" = 8051 ]; then
        port=-mmcs51 asm=sdas8051 libdir=mcs51
        link=(--nostdlib)
    else
        port=-mz80 asm=sdasz80 libdir=z80
        sdasz80 -plosgff crt0.rel "$here/c/crt0.s"
        first=(crt0.rel)
        link=(--no-std-crt0 --nostdlib --code-loc 0x0100 --data-loc 0x8000)
    fi
    sdcc "$port" "${opts[@]}" -I"$here/c" -c "$here/c/$prog.c" -o "$prog.rel"
    sdcc "$port" "${opts[@]}" -I"$here/c" -c "$here/c/board.c" -o board.rel
    # The modules a link takes from sdcc's libraries, found by linking with them
    # once; each is then built from its source so that its bytes are listed too.
    local probe=()
    [ "$cpu" = z80 ] && probe=(--no-std-crt0 --code-loc 0x0100 --data-loc 0x8000)
    sdcc "$port" "${opts[@]}" "${probe[@]}" "${first[@]}" "$prog.rel" board.rel -o probe/probe.ihx
    local modules=() m src
    mapfile -t modules < <(sed -n '/^Libraries Linked/,/^User Base/s/.*\[ *\([^ ]*\)\.rel *\].*/\1/p' probe/probe.map)
    for m in "${modules[@]}"; do
        src=$(library_source "$m" "$libdir")
        case "$src" in
        *.c) sdcc "$port" "${opts[@]}" -c "$src" -o "$m.rel" ;;
        *) "$asm" -plosgff "$m.rel" "$src" ;;
        esac
    done
    sdcc "$port" "${opts[@]}" "${link[@]}" -Wl-u "${first[@]}" "$prog.rel" board.rel "${modules[@]/%/.rel}" -o "$name.ihx"
    cp "$name.ihx" "$out/images/$name.hex"
    awk -f "$here/rst-truth.awk" "$name.ihx" ./*.rst |
        finish_truth "$name: sdcc $sdcc_version $port ${opts[*]} c/$prog.c c/board.c ${modules[*]}" >"$out/images/$name.truth"
    cd "$work"
}

build_asm() { # name program
    local name=$1 prog=$2 dir=$work/$1
    mkdir -p "$dir"
    cd "$dir"
    pasmo -d --hex "$here/asm/$prog.asm" "$name.hex" >"$name.lst"
    cp "$name.hex" "$out/images/$name.hex"
    awk -f "$here/pasmo-truth.awk" "$name.hex" "$name.lst" | finish_truth "$name: pasmo asm/$prog.asm" >"$out/images/$name.truth"
    cd "$work"
}

{
    echo "# The corpus: processor, image, entry points other than the hardware vectors."
    while read -r name cpu prog opts; do
        [ -n "$name" ] || continue
        echo "build $name" >&2
        # shellcheck disable=SC2086
        build_c "$name" "$cpu" "$prog" $opts
        echo "$cpu images/$name.hex"
    done <<<"$c_programs"
    while read -r name prog entries; do
        [ -n "$name" ] || continue
        echo "build $name" >&2
        build_asm "$name" "$prog"
        echo "z80 images/$name.hex${entries:+ $entries}"
    done <<<"$asm_programs"
} >"$out/corpus.list"

# The checks, with the project's own tools.
if [ ! -x "$build/i8051/vak" ] || [ ! -x "$build/z80/pelk" ] || [ ! -x "$build/tests/support/trace-score" ]; then
    [ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -DROMTOOLS_TESTS=ON >/dev/null
    cmake --build "$build" -j8 --target vak pelk trace-score >/dev/null
fi
status=0
while read -r cpu image entries; do
    case "$cpu" in "#"* | "") continue ;; esac
    name=$(basename "$image" .hex)
    truth=$out/images/$name.truth
    "$build/tests/support/trace-score" -c "$out/$image" "$truth" || status=1
    dir=$work/check-$name
    mkdir -p "$dir"
    cp "$out/$image" "$dir/$name.hex"
    bash "$here/truth-to-ctl.sh" "$truth" >"$dir/$name.ctl"
    if [ "$cpu" = 8051 ]; then
        (cd "$dir" && "$build/i8051/vak" "$name" d >/dev/null)
        listing=$dir/$name.vak
    else
        (cd "$dir" && "$build/z80/pelk" "$name" d >/dev/null)
        listing=$dir/$name.z80
    fi
    "$build/tests/support/trace-score" -m "$cpu" -x "$out/$image" "$truth" "$listing" >/dev/null || {
        echo "make-corpus: $name: the listing from the truth does not show the truth" >&2
        "$build/tests/support/trace-score" -m "$cpu" "$out/$image" "$truth" "$listing" >&2 || true
        status=1
    }
done <"$out/corpus.list"

if [ "$mode" = --check ]; then
    if diff -r "$out/images" "$here/images" >/dev/null && cmp -s "$out/corpus.list" "$here/corpus.list"; then
        echo "make-corpus: the sources give the committed images, truths and list byte for byte"
    else
        diff -r "$out/images" "$here/images" | head -20 >&2 || true
        cmp "$out/corpus.list" "$here/corpus.list" >&2 || true
        echo "make-corpus: the committed corpus differs from what the sources give" >&2
        status=1
    fi
fi
[ $status -eq 0 ] && echo "make-corpus: every truth checked"
exit $status
