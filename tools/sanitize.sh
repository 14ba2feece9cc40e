#!/bin/sh
# Builds tessora with AddressSanitizer and UndefinedBehaviorSanitizer into
# build/sanitize/lib and runs the test suite against that build. Every
# report is fatal, so any report fails the run. R itself is not
# instrumented; the sanitizer runtimes are preloaded into it, and leak
# detection is off because R does not free its heap at exit.
set -eu
export LC_ALL=C.UTF-8

root=$(cd "$(dirname "$0")/.." && pwd)
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g -O1"
makevars=$(mktemp)
trap 'rm -f "$makevars"' EXIT
cat > "$makevars" <<MAKEVARS
CXXFLAGS = $flags
CXX11FLAGS = $flags
CXX14FLAGS = $flags
CXX17FLAGS = $flags
LDFLAGS = -fsanitize=address,undefined
MAKEVARS
# The library cannot be loaded without the preloaded runtimes, so no test load.
work=$(R_MAKEVARS_USER="$makevars" sh "$root/tools/install.sh" sanitize --no-test-load)

cd "$root"
status=0
LD_PRELOAD="$(gcc -print-file-name=libasan.so) $(gcc -print-file-name=libubsan.so)" \
ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:abort_on_error=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
R_LIBS="$work/lib" Rscript -e '
  testthat::test_dir("tests/testthat", package = "tessora", load_package = "installed",
                     stop_on_failure = TRUE, stop_on_warning = TRUE)
' > "$work/tests.log" 2>&1 || status=$?
cat "$work/tests.log"
if grep -q -e "ERROR: AddressSanitizer" -e "runtime error:" "$work/tests.log"; then
  status=1
fi
if [ "$status" = 0 ]; then
  echo "sanitizers: no reports"
else
  echo "sanitizers: the test run failed or a sanitizer reported (exit $status)"
fi
exit "$status"
