#!/usr/bin/env bash
# The control file that tells vak or pelk what a truth file says: a B line for
# every run of data bytes, so that everything else is decoded as code.
#   truth-to-ctl.sh NAME.truth > NAME.ctl
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 NAME.truth" >&2; exit 2; }
awk '
    function hexval(s,    i, v) {
        v = 0
        s = tolower(s)
        for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
        return v
    }
    function flush() { if (run) printf "B %04x-%04x\n", run_start, run_start + run - 1; run = 0 }
    /^#/ || NF == 0 { next }
    {
        a = hexval($1)
        if ($2 == "D" && run && a == run_start + run) run += $3
        else if ($2 == "D") { flush(); run_start = a; run = $3 }
        else flush()
    }
    END { flush() }
' "$1"
