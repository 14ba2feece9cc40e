#!/bin/sh
# Runs the sweep's tests against the builds whose paths this CPU would not
# take by itself: without the vector kernels (TESSORA_SCALAR_ONLY), the
# portable path that CPUs without AVX2 and FMA take, into build/scalar/lib;
# and, on a CPU with AVX2 and FMA, without the AVX-512 kernels
# (TESSORA_NO_AVX512), into build/avx2/lib.
set -eu
export LC_ALL=C.UTF-8

root=$(cd "$(dirname "$0")/.." && pwd)
makevars=$(mktemp)
trap 'rm -f "$makevars"' EXIT

# Builds with the given macro defined into build/NAME and runs the tests.
run() {
  name=$1
  echo "CPPFLAGS += -D$2" > "$makevars"
  work=$(R_MAKEVARS_USER="$makevars" sh "$root/tools/install.sh" "$name")
  if [ "$name" = scalar ] &&
     nm -C "$work/lib/tessora/libs/tessora.so" | grep -q -e "_avx2" -e "_avx512"; then
    echo "$name: the build still holds the vector kernels"
    return 1
  fi
  (cd "$root" && R_LIBS="$work/lib" Rscript -e '
    for (file in c("test-sweep.R", "test-routine-objective.R"))
      testthat::test_file(file.path("tests/testthat", file), package = "tessora",
                          load_package = "installed", stop_on_failure = TRUE,
                          stop_on_warning = TRUE)
  ') > "$work/tests.log" 2>&1 || { cat "$work/tests.log"; return 1; }
  cat "$work/tests.log"
}

status=0
run scalar TESSORA_SCALAR_ONLY || status=1
if grep -q -w avx2 /proc/cpuinfo 2>/dev/null && grep -q -w fma /proc/cpuinfo; then
  run avx2 TESSORA_NO_AVX512 || status=1
fi
if [ "$status" = 0 ]; then
  echo "scalar: the sweep's tests pass on the paths this CPU does not take"
else
  echo "scalar: the sweep's tests failed on a path this CPU does not take"
fi
exit "$status"
