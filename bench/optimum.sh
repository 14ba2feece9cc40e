#!/bin/sh
# Usage: sh bench/optimum.sh [--reps R] [--sizes n ...]
# Installs tessora into build/bench-optimum/lib and the version just before
# the quasi-Newton ascent was merged (commit ccc01cb: the same defaults,
# penalty 0.3 and lsm_select()'s grid and tolerance, with the plain rounds)
# into build/bench-optimum-base/lib,
# then runs bench/optimum.R. The default sizes, n = 2000 and 4000, need
# about 1 GB of memory.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
work=$(sh "$root/tools/install.sh" bench-optimum)
base="$root/build/bench-optimum-base"
rm -rf "$base"
mkdir -p "$base/src" "$base/lib"
git -C "$root" archive ccc01cb | tar -x -C "$base/src"
R CMD INSTALL --no-test-load -l "$base/lib" "$base/src" > "$base/install.log" 2>&1 ||
  { cat "$base/install.log" >&2; exit 1; }
R_LIBS="$work/lib" Rscript "$root/bench/optimum.R" --base "$base/lib" "$@"
