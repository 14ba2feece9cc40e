#!/bin/sh
# Builds tessora with its vector kernels left out (TESSORA_SCALAR_ONLY) into
# build/scalar/lib and runs the sweep's tests against that build, so that
# the portable path, the one CPUs without AVX2 and FMA take, is tested on
# any machine.
set -eu
export LC_ALL=C.UTF-8

root=$(cd "$(dirname "$0")/.." && pwd)
makevars=$(mktemp)
trap 'rm -f "$makevars"' EXIT
echo "CPPFLAGS += -DTESSORA_SCALAR_ONLY" > "$makevars"
work=$(R_MAKEVARS_USER="$makevars" sh "$root/tools/install.sh" scalar)

library="$work/lib/tessora/libs/tessora.so"
if nm -C "$library" | grep -q -e "_avx2" -e "_avx512"; then
  echo "scalar: the build still holds the vector kernels"
  exit 1
fi

cd "$root"
status=0
R_LIBS="$work/lib" Rscript -e '
  for (file in c("test-sweep.R", "test-objective.R"))
    testthat::test_file(file.path("tests/testthat", file), package = "tessora",
                        load_package = "installed", stop_on_failure = TRUE,
                        stop_on_warning = TRUE)
' > "$work/tests.log" 2>&1 || status=$?
cat "$work/tests.log"
if [ "$status" = 0 ]; then
  echo "scalar: the sweep's tests pass without the vector kernels"
else
  echo "scalar: the sweep's tests failed without the vector kernels (exit $status)"
fi
exit "$status"
