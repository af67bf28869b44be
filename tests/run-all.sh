#!/usr/bin/env bash
# Builds the suite with its tests twice (plain, then with AddressSanitizer and
# UndefinedBehaviorSanitizer), runs every test in both builds, and ends with the
# checks that were skipped because a peer tool is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

tested=() # the build folders whose tests ran, for the closing summary
trap 'rc=$?; [ ${#tested[@]} -eq 0 ] || bash tests/skip-summary.sh "${tested[@]}" || true; exit $rc' EXIT

# configure DIR CMAKE_ARGS...: the tests are asked for in so many words, so that a
# folder configured without them (the README's first command) gets them too.
# Without GoogleTest this stops here, with the one line that names its packages.
configure() {
  local dir=$1 out line
  shift
  if ! out=$(cmake -S . -B "$dir" -DROMTOOLS_TESTS=ON "$@" 2>&1); then
    if line=$(grep -m1 '^GoogleTest is missing' <<<"$out"); then
      echo "$line" >&2
    else
      printf '%s\n' "$out" >&2
    fi
    exit 1
  fi
  printf '%s\n' "$out"
}

# run_tests DIR [VAR=VALUE...]: ctest in DIR; its closing lines are kept beside the
# test log for the summary.
run_tests() {
  local dir=$1
  shift
  rm -f "$dir/Testing/Temporary/LastTest.log"
  tested+=("$dir")
  env "$@" ctest --test-dir "$dir" --output-on-failure -j"$jobs" 2>&1 | tee "$dir/ctest-output.txt"
}

configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo

# Every C++ file as .clang-format says, before anything is built.
bash tests/check-format.sh

cmake --build build -j"$jobs"
run_tests build

configure build-asan -DCMAKE_BUILD_TYPE=Debug -DROMTOOLS_SANITIZE=ON
cmake --build build-asan -j"$jobs"
run_tests build-asan ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
