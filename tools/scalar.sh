#!/bin/sh
# Runs the sweep's tests against the builds whose paths this CPU would not
# take by itself: without the vector kernels (TESSORA_SCALAR_ONLY), the
# portable path that CPUs without AVX2 and FMA take, into build/scalar/lib;
# on a CPU with AVX2 and FMA, without the AVX-512 kernels
# (TESSORA_NO_AVX512), into build/avx2/lib; and on one with AVX-512, without
# the fused loop for shifted 0/1 networks (TESSORA_NO_SHIFTED_COLUMN), into
# build/no_shifted/lib. Then checks that each of them gives, bit for bit, the
# results of the build the CPU takes by itself (build/native/lib) on the
# networks of tools/agree.R.
set -eu
export LC_ALL=C.UTF-8

root=$(cd "$(dirname "$0")/.." && pwd)
makevars=$(mktemp)
trap 'rm -f "$makevars"' EXIT
builds=""

# Builds with the given macro defined into build/NAME, runs the tests there
# and saves its results on the networks of tools/agree.R.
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
  (cd "$root" && R_LIBS="$work/lib" Rscript tools/agree.R "$work/agree.rds")
  builds="$builds $name"
}

status=0
run scalar TESSORA_SCALAR_ONLY || status=1
if grep -q -w avx2 /proc/cpuinfo 2>/dev/null && grep -q -w fma /proc/cpuinfo; then
  run avx2 TESSORA_NO_AVX512 || status=1
fi
if grep -q -w avx512f /proc/cpuinfo 2>/dev/null; then
  run no_shifted TESSORA_NO_SHIFTED_COLUMN || status=1
fi

: > "$makevars"
native=$(R_MAKEVARS_USER="$makevars" sh "$root/tools/install.sh" native)
(cd "$root" && R_LIBS="$native/lib" Rscript tools/agree.R "$native/agree.rds")
for name in $builds; do
  Rscript -e '
    args <- commandArgs(trailingOnly = TRUE)
    want <- readRDS(args[1])
    got <- readRDS(args[2])
    same <- vapply(names(want), function(case) identical(got[[case]], want[[case]]), TRUE)
    if (!identical(names(got), names(want)) || !all(same)) {
      cat(args[3], "differs from the native build on:", names(want)[!same], sep = "\n  ")
      quit(status = 1)
    }
    cat(sprintf("%s: the results of the native build, bit for bit, on %d fits\n",
                args[3], length(want)))
  ' "$native/agree.rds" "$root/build/$name/agree.rds" "$name" || status=1
done

if [ "$status" = 0 ]; then
  echo "scalar: the sweep's tests pass on the paths this CPU does not take"
else
  echo "scalar: the sweep's tests failed on a path this CPU does not take"
fi
exit "$status"
