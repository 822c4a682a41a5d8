#!/usr/bin/env bash
# A clone without the CSL test suite beside it: CTest reports the
# conformance test as skipped and passes; in CI (CI set to true or 1, in any
# letter case, as CI systems set it) the same run fails, so CI can never pass
# without the suite.
# Usage: without_suite_test.sh RUNNER SCRATCH_DIR
set -uo pipefail
runner=$1 scratch=$2
rm -rf "$scratch" && mkdir -p "$scratch/project"
cat >"$scratch/project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.16)
project(without_suite NONE)
enable_testing()
add_test(NAME lanyx_csl_conformance COMMAND "$runner" --suite "$scratch/absent")
set_tests_properties(lanyx_csl_conformance PROPERTIES SKIP_RETURN_CODE 77)
CMAKE
cmake -S "$scratch/project" -B "$scratch/build" -G Ninja >/dev/null || { echo "FAILED: configure"; exit 1; }
failures=0

# ctest with CI as given: "unset" leaves it out of the environment.
run_ctest() {
  local ci=$1
  shift
  if [ "$ci" = unset ]; then
    (cd "$scratch/build" && env -u CI ctest "$@" 2>&1)
  else
    (cd "$scratch/build" && env CI="$ci" ctest "$@" 2>&1)
  fi
}

for ci in unset 0 false ""; do
  out=$(run_ctest "$ci" --output-on-failure)
  code=$?
  if [ "$code" != 0 ]; then
    echo "FAILED: with CI=$ci, ctest exited $code:"; echo "$out"; failures=$((failures + 1))
  elif ! grep -q 'lanyx_csl_conformance (Skipped)' <<<"$out" || ! grep -q '0 tests failed out of 1' <<<"$out"; then
    echo "FAILED: with CI=$ci the test was not reported as skipped:"; echo "$out"; failures=$((failures + 1))
  fi
done
verbose=$(run_ctest unset -V)
if ! grep -q 'SKIPPED: the fixture list .* is missing' <<<"$verbose"; then
  echo "FAILED: the skip does not say why"; failures=$((failures + 1))
fi

for ci in true 1 TRUE True; do
  out=$(run_ctest "$ci" --output-on-failure)
  code=$?
  if [ "$code" = 0 ]; then
    echo "FAILED: with CI=$ci a missing suite passed:"; echo "$out"; failures=$((failures + 1))
  elif ! grep -q 'FAIL: the fixture list .* is missing' <<<"$out"; then
    echo "FAILED: with CI=$ci the failure does not say why:"; echo "$out"; failures=$((failures + 1))
  fi
done

# A list asked for by name is never skipped.
"$runner" --fixtures "$scratch/absent" --list "$scratch/absent/given.txt" >/dev/null 2>&1
code=$?
if [ "$code" != 1 ]; then
  echo "FAILED: a missing list asked for by name exited $code, not 1"; failures=$((failures + 1))
fi
if [ "$failures" != 0 ]; then exit 1; fi
echo "a missing suite is skipped outside CI and fails in CI"
