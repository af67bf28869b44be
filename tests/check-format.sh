#!/usr/bin/env bash
# Fails when a C++ file of the tree is not formatted as .clang-format says.
# Usage: check-format.sh [DIR]   (default: the repository this script is in)
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"
formatter=${CLANG_FORMAT:-clang-format}
if ! command -v "$formatter" >/dev/null 2>&1; then
    echo "check-format: $formatter not found (Debian package clang-format)" >&2
    exit 2
fi
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' | grep -v '^tests/corpus/')
else
    mapfile -t files < <(find . -path ./tests/corpus -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print | grep -v '/build')
fi
[ ${#files[@]} -gt 0 ] || { echo "check-format: no C++ files under $root" >&2; exit 2; }
if ! "$formatter" --dry-run -Werror "${files[@]}"; then
    echo "check-format: run '$formatter -i' on the files above" >&2
    exit 1
fi
echo "check-format: ${#files[@]} files formatted"
