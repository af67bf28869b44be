# Truth items of an sdcc link from its .rst listings (the assembler listings that
# the linker's -u option fills with final addresses and bytes).
#
#   awk -f rst-truth.awk IMAGE.hex FILE.rst...
#
# Every listing line that emitted bytes is one item: an instruction, or data when
# its statement is a directive (.db, .dw, .byte, .ascii, ...). Bytes on the lines
# that continue a statement belong to it. Prints "aaaa I n" / "aaaa D n" in the
# order found (sort them); fails when a byte differs from the image, is claimed
# twice, or a loaded byte is claimed by no line.

function hexval(s,    i, v) {
    v = 0
    s = toupper(s)
    for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789ABCDEF", substr(s, i, 1)) - 1
    return v
}

function fail(msg) {
    print FILENAME ":" FNR ": " msg > "/dev/stderr"
    failed = 1
}

# The bytes of the field from column 14: pairs of hex digits, each with a blank after.
function read_bytes(line,    n, p, pair) {
    n = 0
    for (p = 14; p <= 33; p += 3) {
        pair = substr(line, p, 2)
        if (pair !~ /^[0-9A-F][0-9A-F]$/ || (substr(line, p + 2, 1) != " " && p + 2 <= length(line))) break
        got[n++] = hexval(pair)
    }
    return n
}

function claim(addr, n,    k, a) {
    for (k = 0; k < n; k++) {
        a = (addr + k) % 65536
        if (!(a in image)) fail(sprintf("%04x: byte not in the image", a))
        else if (image[a] != got[k]) fail(sprintf("%04x: %02x in the listing, %02x in the image", a, got[k], image[a]))
        if (a in claimed) fail(sprintf("%04x: claimed twice", a))
        claimed[a] = 1
    }
}

# The statement of a listing line: what follows the line number (columns 35-39;
# the bytes and a cycle count come before).
function statement(line,    s) {
    s = substr(line, 35)
    sub(/^ *[0-9]+ /, "", s)
    sub(/^[ \t]+/, "", s)
    while (match(s, /^[A-Za-z0-9_.$]+::?/)) {
        s = substr(s, RLENGTH + 1)
        sub(/^[ \t]+/, "", s)
    }
    return s
}

FNR == 1 { in_image = NR == 1 }

in_image {
    if (substr($0, 1, 1) == ":" && substr($0, 8, 2) == "00") {
        count = hexval(substr($0, 2, 2))
        base = hexval(substr($0, 4, 4))
        for (k = 0; k < count; k++) image[(base + k) % 65536] = hexval(substr($0, 10 + 2 * k, 2))
    }
    next
}

{ sub(/\r$/, "") }

substr($0, 1, 6) == "      " && substr($0, 7, 6) ~ /^[0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F]$/ {
    open = 0
    n = read_bytes($0)
    if (n == 0) next
    addr = hexval(substr($0, 7, 6))
    kind = substr(statement($0), 1, 1) == "." ? "D" : "I"
    claim(addr, n)
    printf "%04x %s %d\n", addr, kind, n
    next_addr = addr + n
    open = 1
    next
}

# A line of further bytes of the statement before.
open && substr($0, 1, 13) ~ /^ +$/ && substr($0, 14, 2) ~ /^[0-9A-F][0-9A-F]$/ {
    n = read_bytes($0)
    if (kind == "I") fail("an instruction over more than one line")
    claim(next_addr, n)
    printf "%04x %s %d\n", next_addr, kind, n
    next_addr += n
    next
}

{ open = 0 }

END {
    for (a in image) if (!(a in claimed)) fail(sprintf("%04x: loaded byte without a listing line", a))
    exit failed
}
