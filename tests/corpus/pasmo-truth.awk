# Truth items of a pasmo program from the listing its -d option prints.
#
#   awk -f pasmo-truth.awk IMAGE.hex LISTING
#
# Listing lines are "AAAA:BYTES<tab>statement"; DEFB, DEFW and DEFS (which pasmo
# prints for defb, defm, defw, ds and their kin) are data, every other statement
# with bytes one instruction. A line of bytes alone continues the statement
# before. Prints "aaaa I n" / "aaaa D n" in the order found; fails when a byte
# differs from the image, is claimed twice, or a loaded byte is claimed by none.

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

/^[0-9A-F][0-9A-F][0-9A-F][0-9A-F]:[0-9A-F]/ {
    addr = hexval(substr($0, 1, 4))
    tab = index($0, "\t")
    bytes = tab ? substr($0, 6, tab - 6) : substr($0, 6)
    text = tab ? substr($0, tab + 1) : ""
    sub(/^\t+/, "", text)
    if (bytes !~ /^([0-9A-F][0-9A-F])+$/) {
        fail("bytes not read: " $0)
        next
    }
    n = length(bytes) / 2
    if (text == "") {
        if (kind != "D" || addr != next_addr) fail("bytes without a statement")
    } else {
        kind = text ~ /^DEF[BWS] / ? "D" : "I"
    }
    for (k = 0; k < n; k++) {
        a = (addr + k) % 65536
        b = hexval(substr(bytes, 2 * k + 1, 2))
        if (!(a in image)) fail(sprintf("%04x: byte not in the image", a))
        else if (image[a] != b) fail(sprintf("%04x: %02x in the listing, %02x in the image", a, b, image[a]))
        if (a in claimed) fail(sprintf("%04x: claimed twice", a))
        claimed[a] = 1
    }
    printf "%04x %s %d\n", addr, kind, n
    next_addr = addr + n
}

END {
    for (a in image) if (!(a in claimed)) fail(sprintf("%04x: loaded byte without a listing line", a))
    exit failed
}
