#!/bin/sh
# Usage: sh bench/lsm.sh [n ...]    (default n = 3000 6000 10000)
# Installs tessora into build/bench-lsm/lib, then runs bench/lsm.R there.
# n = 20000 needs about 13 GB of memory.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
work=$(sh "$root/tools/install.sh" bench-lsm)
R_LIBS="$work/lib" Rscript "$root/bench/lsm.R" "$@"
