#!/usr/bin/env bash
# Renders every manual page given on the command line with all groff warnings
# on, at several line lengths and through man -l, and fails on any warning.
# Also checks each page's title line, its sections and its references to the
# suite's own pages. Exits 77 (skipped) when groff or man is missing, unless
# CI is set.
set -u
. "$(dirname "$0")/../support/peer-tool.sh"

command -v groff >/dev/null 2>&1 || peer_tool_missing groff "Debian package groff"
command -v man >/dev/null 2>&1 || peer_tool_missing man "Debian package man-db"

status=0
fail() {
  echo "FAIL: $*"
  status=1
}

# Names and sections of the suite's pages, for the cross-reference check.
declare -A ours
for page in "$@"; do
  base=$(basename "$page")
  ours[${base%.*}]=${base##*.}
done

for page in "$@"; do
  base=$(basename "$page")
  name=${base%.*}
  section=${base##*.}

  if [ ! -r "$page" ]; then
    fail "$page cannot be read"
    continue
  fi

  # groff itself, warnings of every kind, narrow to wide.
  for width in 60 80 120; do
    out=$(groff -man -ww -z -rLL=${width}n "$page" 2>&1)
    [ -z "$out" ] || fail "$base at ${width} columns:"$'\n'"$out"
  done

  # The way a user reads it. The C locale keeps man-db quiet about locales.
  out=$(LC_ALL=C MANWIDTH=80 man --warnings=w -l "$page" 2>&1 >/dev/null)
  rc=$?
  [ "$rc" = 0 ] && [ -z "$out" ] || fail "$base through man -l (status $rc):"$'\n'"$out"

  # The title line names this page and its section.
  th=$(grep -m1 '^\.TH ' "$page")
  read -r _ th_name th_section _ <<<"$th"
  [ "${th_name,,}" = "$name" ] || fail "$base: .TH names '$th_name'"
  [ "$th_section" = "$section" ] || fail "$base: .TH gives section '$th_section'"

  # The sections a reader looks for.
  required=(NAME SYNOPSIS DESCRIPTION FILES EXAMPLES "SEE ALSO")
  [ "$section" = 1 ] && required+=(OPTIONS "EXIT STATUS")
  for heading in "${required[@]}"; do
    grep -qx "\.SH \"\?$heading\"\?" "$page" || fail "$base: no section $heading"
  done

  # A reference to one of the suite's pages names it with its section.
  while read -r ref ref_section; do
    [ -n "$ref" ] || continue
    if [ -n "${ours[$ref]+set}" ] && [ "${ours[$ref]}" != "$ref_section" ]; then
      fail "$base refers to $ref($ref_section), which is $ref(${ours[$ref]})"
    fi
  done < <(sed -n 's/^\.BR \([a-z0-9]*\) (\([0-9]\)).*/\1 \2/p' "$page")
done

[ "$status" = 0 ] && echo "checked $# pages"
exit "$status"
