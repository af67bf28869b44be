# Sourced by the shell checks that need a tool from outside the project.
#
#   peer_tool_missing TOOL SOURCE
#
# ends the check: with CI set it fails (exit 1); otherwise it prints the line
# "peer tool missing: TOOL (SOURCE)", which tests/run-all.sh collects into its
# closing summary, and exits 77, which ctest counts as skipped. The C++ checks
# write the same line (tests/support/peer_tools.h).
peer_tool_missing() {
  if [ -n "${CI:-}" ]; then
    echo "FAIL: $1 is missing and CI is set: install $2"
    exit 1
  fi
  echo "peer tool missing: $1 ($2)"
  exit 77
}
