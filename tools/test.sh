#!/bin/sh
# Builds the package and runs R CMD check --as-cran on the tarball, which
# runs the test suite with at most two cores, and checks that README.md is
# what README.Rmd makes. Fails on any error or warning from either, and
# ends with the test count on a line of its own.
set -eu
# R CMD check wants a UTF-8 session for a UTF-8 package; C.UTF-8 comes with libc.
export LC_ALL=C.UTF-8
# The tests that start R processes of their own run here, as they do not on CRAN.
export NOT_CRAN=true
# CRAN's limit of two cores for the examples and tests, and its checks
# without the network, which this machine may not have.
export _R_CHECK_LIMIT_CORES_=TRUE
export _R_CHECK_CRAN_INCOMING_=FALSE
export _R_CHECK_CRAN_INCOMING_REMOTE_=FALSE

root=$(cd "$(dirname "$0")/.." && pwd)
work=$(sh "$root/tools/prepare.sh" check)
cd "$work"

# The R files must not use each other in a cycle.
Rscript "$root/tools/uses.R" "$root/R" > uses.log || { cat uses.log; echo "0 passed, 1 failed"; exit 1; }

R CMD build --no-manual "$root"
status=0
R CMD check --as-cran --no-manual tessora_*.tar.gz || status=$?

check_status=$(grep "^Status:" tessora.Rcheck/00check.log || echo "Status: none")
summary=$(cat tessora.Rcheck/tests/testthat.Rout* 2>/dev/null | grep "\[ FAIL" | tail -n 1 || true)
count() { echo "$summary" | sed -n "s/.*$1 \([0-9]*\).*/\1/p"; }
failed=$(count FAIL)
warned=$(count WARN)
passed=$(count PASS)

echo "R CMD check: $check_status"
# README.md must be what README.Rmd makes.
if ! sh "$root/tools/readme.sh" check; then
  status=1
fi
case "$check_status" in
  *ERROR* | *WARNING* | *none*) status=1 ;;
esac
if [ -z "$summary" ]; then
  echo "no test summary found"
  echo "0 passed, 1 failed"
  exit 1
fi
[ "$failed" = 0 ] || status=1
if [ "$warned" != 0 ]; then
  echo "the tests raised $warned warning(s)"
  status=1
fi
echo "$passed passed, $failed failed"
exit "$status"
