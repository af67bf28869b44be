#!/usr/bin/env bash
# The closing summary of tests/run-all.sh: the checks skipped because a peer tool
# is missing, by tool with what brings it (with CI set, those that failed for it),
# and the other tests that did not run.
#
#   skip-summary.sh BUILD_DIR...
#
# A check that misses its tool prints "peer tool missing: TOOL (SOURCE)"
# (tests/support/peer_tools.h and peer-tool.sh), and ctest keeps the output of
# every test in Testing/Temporary/LastTest.log; the tests that did not run are
# those that ctest lists at its end, kept in ctest-output.txt by run-all.sh.
set -euo pipefail
logs=() lists=()
for dir in "$@"; do
  [ -f "$dir/Testing/Temporary/LastTest.log" ] && logs+=("$dir/Testing/Temporary/LastTest.log")
  [ -f "$dir/ctest-output.txt" ] && lists+=("$dir/ctest-output.txt")
done
[ ${#logs[@]} -gt 0 ] || [ ${#lists[@]} -gt 0 ] || exit 0

awk -v nlogs=${#logs[@]} '
  FNR == 1 {
    ++file
    build = FILENAME
    sub(/\/(Testing\/Temporary\/LastTest\.log|ctest-output\.txt)$/, "", build)
    sub(/.*\//, "", build)
    listing = 0
  }
  file <= nlogs && /^[0-9]+\/[0-9]+ Testing: / { test = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", test); next }
  file <= nlogs && /^peer tool missing: / {
    tool = substr($0, length("peer tool missing: ") + 1)
    if (!(tool in count)) names[++tools] = tool
    if (!((tool, test) in seen)) { seen[tool, test]; ++count[tool] }
    explained[test]
    next
  }
  file <= nlogs && / is missing and CI is set: install / {
    tool = $0
    sub(/^FAIL: /, "", tool)
    sub(/ is missing and CI is set: install /, " (", tool)
    tool = tool ")"
    if (!(tool in failcount)) failed[++nfailed] = tool
    if (!((tool, test) in failseen)) { failseen[tool, test]; ++failcount[tool] }
    next
  }
  file > nlogs && /^The following tests did not run:/ { listing = 1; next }
  file > nlogs && listing && /^[ \t]+[0-9]+ - / {
    name = $0
    sub(/^[ \t]+[0-9]+ - /, "", name)
    why = name
    sub(/ \([^()]*\)$/, "", name)
    sub(/.* \(/, "", why)
    sub(/\)$/, "", why)
    if (name in explained) next
    if (!(name in where)) { others[++nothers] = name; reason[name] = why; where[name] = build }
    else if (!((name, build) in listed)) where[name] = where[name] ", " build
    listed[name, build]
    next
  }
  file > nlogs { listing = 0 }
  END {
    print ""
    if (tools == 0) {
      print "Peer-tool checks: none skipped for a missing tool."
    } else {
      print "Peer-tool checks left out because the tool is missing (install it to run them):"
      for (i = 1; i <= tools; ++i)
        printf "  %s: in %d test%s\n", names[i], count[names[i]], count[names[i]] == 1 ? "" : "s" | "sort"
      close("sort")
    }
    if (nfailed > 0) {
      print "Peer-tool checks failed because the tool is missing and CI is set:"
      for (i = 1; i <= nfailed; ++i)
        printf "  %s: in %d test%s\n", failed[i], failcount[failed[i]], failcount[failed[i]] == 1 ? "" : "s" | "sort"
      close("sort")
    }
    if (nothers > 0) {
      print "Other tests that did not run:"
      for (i = 1; i <= nothers; ++i) printf "  %s (%s, in %s)\n", others[i], reason[others[i]], where[others[i]]
    }
  }
' "${logs[@]}" "${lists[@]}"
