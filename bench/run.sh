#!/bin/sh
# Usage: sh bench/run.sh [n ...]    (default n = 1000 2000 3000)
# Installs tessora into build/bench/lib, then runs bench/bench.R there.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
work=$(sh "$root/tools/prepare.sh" bench)
mkdir "$work/lib"
cd "$work"
R CMD build --no-manual "$root" > build.log 2>&1 || { cat build.log; exit 1; }
R CMD INSTALL -l lib tessora_*.tar.gz > install.log 2>&1 || { cat install.log; exit 1; }
R_LIBS="$work/lib" Rscript "$root/bench/bench.R" "$@"
