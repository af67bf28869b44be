#!/usr/bin/env bash
# The format check passes on a formatted tree and fails on one unformatted file.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
. "$repo/tests/support/peer-tool.sh"
command -v "${CLANG_FORMAT:-clang-format}" >/dev/null 2>&1 ||
    peer_tool_missing "${CLANG_FORMAT:-clang-format}" "Debian package clang-format"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$repo/.clang-format" "$scratch/"
mkdir -p "$scratch/src"
printf 'int twice(int x) { return 2 * x; }\n' >"$scratch/src/good.cpp"

bash "$repo/tests/check-format.sh" "$scratch" || { echo "FAIL: a formatted tree was refused"; exit 1; }

printf 'int  twice( int x ){\nreturn 2*x;}\n' >"$scratch/src/bad.h"
out=$(bash "$repo/tests/check-format.sh" "$scratch" 2>&1)
rc=$?
[ $rc -eq 1 ] || { echo "FAIL: unformatted file gave exit $rc"; echo "$out"; exit 1; }
grep -q 'bad.h' <<<"$out" || { echo "FAIL: the unformatted file is not named"; echo "$out"; exit 1; }
echo "format check: formatted tree passes, unformatted file fails"
