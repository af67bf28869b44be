#!/usr/bin/env bash
# Times `hobbin -l NAME` against `find . -name NAME` on a generated tree of
# 200,000 entries, side by side, and fails when hobbin takes more than 1.2
# times as long as find.
#
#   bench/hobbin.sh [path/to/hobbin]     (default: build/search/hobbin)
#
# Each tool runs ROUNDS times (default 7) in alternation, after one warm-up run
# each; the median of each is compared.
set -euo pipefail
cd "$(dirname "$0")/.."
hobbin=$(realpath "${1:-build/search/hobbin}")
rounds=${ROUNDS:-7}
limit=1.2
name=target.dat

tree=$(mktemp -d "${TMPDIR:-/tmp}/hobbin-bench.XXXXXX")
trap 'rm -rf "$tree"' EXIT

# 20 x 20 x 10 directories (4,420 in all), 45 files in each leaf directory
# and a few in the others: 200,000 entries.
(
    cd "$tree"
    for a in $(seq -w 0 19); do
        for b in $(seq -w 0 19); do
            for c in $(seq -w 0 9); do
                echo "d$a/sub$b/leaf$c"
            done
        done
    done | xargs mkdir -p
    for d in d*/sub*/leaf*; do
        for f in $(seq -w 0 44); do
            echo "$d/file$f.c"
        done
    done | xargs touch
    for m in d03/sub07/leaf2 d11/sub00 d19/sub19/leaf9; do
        touch "$m/$name"
    done
    # Top up to exactly 200,000 entries with files in the upper directories.
    have=$(find . -mindepth 1 | wc -l)
    i=0
    while [ "$have" -lt 200000 ]; do
        printf -v a %02d $((i % 20))
        printf -v b %02d $((i / 20 % 20))
        echo "d$a/sub$b/extra$i.h"
        i=$((i + 1))
        have=$((have + 1))
    done | xargs -r touch
)
entries=$(cd "$tree" && find . -mindepth 1 | wc -l)

now_ns() { date +%s%N; }

run_one() { # prints elapsed nanoseconds
    local start end
    start=$(now_ns)
    "$@" >/dev/null
    end=$(now_ns)
    echo $((end - start))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

cd "$tree"
# The two must agree on what they find.
found_h=$("$hobbin" -l "$name" | grep -c "/$name")
found_f=$(find . -name "$name" | wc -l)
if [ "$found_h" -ne "$found_f" ]; then
    echo "hobbin found $found_h, find found $found_f" >&2
    exit 1
fi

run_one "$hobbin" -l "$name" >/dev/null
run_one find . -name "$name" >/dev/null
h_times=()
f_times=()
for _ in $(seq "$rounds"); do
    h_times+=("$(run_one "$hobbin" -l "$name")")
    f_times+=("$(run_one find . -name "$name")")
done
h=$(printf '%s\n' "${h_times[@]}" | median)
f=$(printf '%s\n' "${f_times[@]}" | median)

awk -v h="$h" -v f="$f" -v n="$entries" -v r="$rounds" -v limit="$limit" 'BEGIN {
    ratio = h / f
    printf "tree: %d entries, median of %d runs\n", n, r
    printf "hobbin -l NAME  %8.1f ms\n", h / 1e6
    printf "find . -name    %8.1f ms\n", f / 1e6
    printf "ratio           %8.2f (limit %.2f)\n", ratio, limit
    exit ratio > limit ? 1 : 0
}'
