#!/bin/sh
# Usage: sh bench/shift.sh [n ...]    (default n = 1000 3000 6000)
# Installs tessora into build/bench-shift/lib, then runs bench/shift.R there.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
work=$(sh "$root/tools/install.sh" bench-shift)
R_LIBS="$work/lib" Rscript "$root/bench/shift.R" "$@"
