#!/bin/sh
# Usage: sh bench/run.sh [n ...]    (default n = 1000 2000 3000)
# Installs tessora into build/bench/lib, then runs bench/bench.R there.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
work=$(sh "$root/tools/install.sh" bench)
R_LIBS="$work/lib" Rscript "$root/bench/bench.R" "$@"
