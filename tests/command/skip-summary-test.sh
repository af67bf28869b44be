#!/usr/bin/env bash
# tests/skip-summary.sh on the logs of two builds: each missing tool once, with the
# number of tests that miss it; other tests that did not run by name and build; the
# tools whose checks failed for want of them under CI.
set -uo pipefail
summary=$(cd "$(dirname "$0")/.." && pwd)/skip-summary.sh
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0

# log DIR: a LastTest.log from the blocks given on stdin, "NAME|OUTPUT LINE".
log() {
  mkdir -p "$1/Testing/Temporary"
  local n=0 name line
  while IFS='|' read -r name line; do
    n=$((n + 1))
    printf '%d/9 Testing: %s\n%d/9 Test: %s\nOutput:\n%s\n' "$n" "$name" "$n" "$name" "-----"
    [ -z "$line" ] || printf '%s\n' "$line"
    printf '<end of output>\nTest Passed.\n"%s" end time: now\n\n' "$name"
  done >"$1/Testing/Temporary/LastTest.log"
}

expect() { # what, expected text, actual text
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1"
    diff <(printf '%s\n' "$2") <(printf '%s\n' "$3")
    status=1
  fi
}

log "$scratch/build" <<'END'
RoundTrip.BundledExample|peer tool missing: as31 (Debian package as31)
Property.Random/1|peer tool missing: as31 (Debian package as31)
docs.man_pages|peer tool missing: groff (Debian package groff)
Fixed/Asm80.Back/one  # GetParam() = one|peer tool missing: asm80 (npm package asm80@1.11.14)
Frame.FullDisk|
Loader.Plain|
END
cat >"$scratch/build/ctest-output.txt" <<'END'
100% tests passed, 0 tests failed out of 6

The following tests did not run:
	  1 - RoundTrip.BundledExample (Skipped)
	  3 - docs.man_pages (Skipped)
	  4 - Fixed/Asm80.Back/one  # GetParam() = one (Skipped)
	  5 - Frame.FullDisk (Skipped)
END
log "$scratch/build-asan" <<'END'
RoundTrip.BundledExample|peer tool missing: as31 (Debian package as31)
Frame.FullDisk|
END
cat >"$scratch/build-asan/ctest-output.txt" <<'END'
The following tests did not run:
	  1 - RoundTrip.BundledExample (Skipped)
	  2 - Frame.FullDisk (Skipped)
END

expect "two builds with missing tools" "
Peer-tool checks left out because the tool is missing (install it to run them):
  as31 (Debian package as31): in 2 tests
  asm80 (npm package asm80@1.11.14): in 1 test
  groff (Debian package groff): in 1 test
Other tests that did not run:
  Frame.FullDisk (Skipped, in build, build-asan)" "$(bash "$summary" "$scratch/build" "$scratch/build-asan")"

log "$scratch/complete" <<'END'
Loader.Plain|
END
echo "100% tests passed, 0 tests failed out of 1" >"$scratch/complete/ctest-output.txt"
expect "every tool there" "
Peer-tool checks: none skipped for a missing tool." "$(bash "$summary" "$scratch/complete")"

# With CI set a missing tool fails its checks, in C++ and in the shell checks.
log "$scratch/ci" <<'END'
Dis51.Same|dis51 is missing and CI is set: install Debian package dis51
docs.man_pages|FAIL: groff is missing and CI is set: install Debian package groff
Loader.Plain|
END
echo "The following tests FAILED:" >"$scratch/ci/ctest-output.txt"
expect "missing tools under CI" "
Peer-tool checks: none skipped for a missing tool.
Peer-tool checks failed because the tool is missing and CI is set:
  dis51 (Debian package dis51): in 1 test
  groff (Debian package groff): in 1 test" "$(bash "$summary" "$scratch/ci")"

expect "no tests ran" "" "$(bash "$summary" "$scratch/nothing")"

[ $status = 0 ] && echo "skip summary: tools counted once per test, other skips named with their builds"
exit $status
