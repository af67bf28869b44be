#!/usr/bin/env bash
# Scores code-flow tracing on the corpus of compiled programs (tests/corpus),
# not a timed test. For each image, what the listing of vak or pelk with -d shows
#   (a) without a control file,
#   (b) with the control file made from the truth (the ceiling: 100% and 0),
#   (c) with the control file romtrace writes, when romtrace is built,
#   (d) and, for the 8051 images, what dis51 shows from the hardware vectors,
# scored against the truth: code recall (true instruction bytes shown inside an
# instruction that starts at the true start), data recall (true data bytes shown
# as data, or dropped as 00/ff filler), wrong starts (shown instructions that
# start where no true instruction does), and whether the listing assembles back
# to the image (as31, pasmo).
#
#   bench/trace.sh
# BUILD: the build folder (default build-bench/, configured as a release);
# ROMTRACE: the romtrace program (default: the build's trace/romtrace).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build-bench}
corpus=$root/tests/corpus
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "building in $build"
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DROMTOOLS_TESTS=ON && cmake --build "$build" -j8; } >"$work/build.log" 2>&1; then
    cat "$work/build.log" >&2
    exit 1
fi
romtrace=${ROMTRACE:-$build/trace/romtrace}
score=$build/tests/support/trace-score
roundtrip=$build/tests/support/trace-roundtrip
have_romtrace=0
[ -x "$romtrace" ] && have_romtrace=1
have_dis51=0
command -v dis51 >/dev/null && have_dis51=1

# Runs vak or pelk with d on name in dir; prints the listing's path.
disassemble() { # cpu dir name
    if [ "$1" = 8051 ]; then
        (cd "$2" && "$build/i8051/vak" "$3" d >/dev/null) && echo "$2/$3.vak"
    else
        (cd "$2" && "$build/z80/pelk" "$3" d >/dev/null) && echo "$2/$3.z80"
    fi
}

# Those of the given addresses (decimal) that hold a byte of the Intel HEX image.
loaded_vectors() { # image address...
    local image=$1
    shift
    awk -v list="$*" '
        function hexval(s,    i, v) {
            v = 0
            for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789ABCDEF", toupper(substr(s, i, 1))) - 1
            return v
        }
        substr($0, 1, 1) == ":" && substr($0, 8, 2) == "00" {
            n = hexval(substr($0, 2, 2))
            a = hexval(substr($0, 4, 4))
            for (k = 0; k < n; k++) loaded[a + k] = 1
        }
        END { n = split(list, v, " "); for (i = 1; i <= n; i++) if ((v[i] + 0) in loaded) print v[i] }
    ' "$image"
}

# One cell of the table: the three figures of a trace-score line and the round trip.
cell() { # score-line trip
    awk -v trip="$2" '{ printf "%7s %7s %7s %5s", $3, $5, $7, trip }' <<<"$1"
}

# Scores a listing; prints the cell and keeps the score line for the total.
score_listing() { # method cpu image truth listing [no-trip]
    local method=$1 cpu=$2 image=$3 truth=$4 listing=$5 trip=-
    local line
    if [ "$cpu" = dis51 ]; then
        line=$("$score" -m dis51 "$image" "$truth" "$listing" 2>/dev/null)
    else
        line=$("$score" -m "$cpu" "$image" "$truth" "$listing" 2>/dev/null)
        if "$roundtrip" -m "$cpu" "$image" "$listing" 2>/dev/null; then trip=ok; else trip=FAIL; fi
        echo "$trip" >>"$work/trips-$method"
    fi
    echo "$image $truth $listing" >>"$work/scored-$method"
    cell "$line" "$trip"
}

# The totals of one method: trace-score over every listing it scored.
total() { # method cpu
    local method=$1 cpu=$2 args=() trip=-
    [ -f "$work/scored-$method" ] || { printf "%7s %7s %7s %5s" - - - -; return; }
    mapfile -t args < <(tr ' ' '\n' <"$work/scored-$method")
    local line
    line=$("$score" -m "$cpu" "${args[@]}" 2>/dev/null | tail -1)
    if [ -f "$work/trips-$method" ]; then
        trip="$(grep -c '^ok$' "$work/trips-$method" || true)/$(wc -l <"$work/trips-$method")"
    fi
    cell "$line" "$trip"
}

for cpu in 8051 z80; do
    rm -f "$work"/scored-* "$work"/trips-*
    echo
    echo "$cpu: code = code recall, data = data recall, wrong = wrong starts among shown instructions, trip = round trip"
    header=$(printf "%-14s | %-29s | %-29s" "" "(a) no control file" "(b) truth control file")
    [ $have_romtrace = 1 ] && header+=$(printf " | %-29s" "(c) romtrace")
    [ "$cpu" = 8051 ] && [ $have_dis51 = 1 ] && header+=$(printf " | %-29s" "(d) dis51 from the vectors")
    echo "$header"
    while read -r list_cpu path entries; do
        [ "$list_cpu" = "$cpu" ] || continue
        name=$(basename "$path" .hex)
        image=$corpus/$path
        truth=$corpus/images/$name.truth
        row=$(printf "%-14s" "$name")

        dir=$work/a-$name
        mkdir -p "$dir" && cp "$image" "$dir/$name.hex"
        row+=" | $(score_listing a "$cpu" "$image" "$truth" "$(disassemble "$cpu" "$dir" "$name")")"

        dir=$work/b-$name
        mkdir -p "$dir" && cp "$image" "$dir/$name.hex"
        bash "$corpus/truth-to-ctl.sh" "$truth" >"$dir/$name.ctl"
        row+=" | $(score_listing b "$cpu" "$image" "$truth" "$(disassemble "$cpu" "$dir" "$name")")"

        if [ $have_romtrace = 1 ]; then
            dir=$work/c-$name
            mkdir -p "$dir" && cp "$image" "$dir/$name.hex"
            args=(-m "$cpu")
            for e in $entries; do args+=(-e "$e"); done
            if (cd "$dir" && "$romtrace" "${args[@]}" "$name" >"$dir/romtrace.out" 2>&1) && [ -f "$dir/$name.ctl" ]; then
                row+=" | $(score_listing c "$cpu" "$image" "$truth" "$(disassemble "$cpu" "$dir" "$name")")"
            else
                row+=" | $(printf "%-29s" "romtrace failed")"
            fi
        fi

        if [ "$cpu" = 8051 ] && [ $have_dis51 = 1 ]; then
            # The vectors that hold a byte of the image, in decimal as dis51 reads them.
            mapfile -t vectors < <(loaded_vectors "$image" 0 3 11 19 27 35 43)
            for e in $entries; do vectors+=("$((16#$e))"); done
            dis51 -l "${vectors[@]}" <"$image" >"$work/$name.d51" 2>/dev/null || true
            row+=" | $(score_listing d dis51 "$image" "$truth" "$work/$name.d51")"
        fi
        echo "$row"
    done <"$corpus/corpus.list"
    row=$(printf "%-14s" "total")
    row+=" | $(total a "$cpu") | $(total b "$cpu")"
    [ $have_romtrace = 1 ] && row+=" | $(total c "$cpu")"
    [ "$cpu" = 8051 ] && [ $have_dis51 = 1 ] && row+=" | $(total d dis51)"
    echo "$row"
done
[ $have_romtrace = 1 ] || echo $'\n'"romtrace is not built ($romtrace): (c) left out; set ROMTRACE to score another build's"
