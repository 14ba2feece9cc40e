#!/bin/sh
# Usage: sh bench/sparse_start.sh [n ...]   (default n = 1e4 1e5 1e6)
# Installs tessora into build/bench-sparse/lib, then for each n draws a
# network and times sparse_start() on it with k = 2 in a process of its own,
# whose peak memory /usr/bin/time -v reports.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
work=$(sh "$root/tools/install.sh" bench-sparse)
sizes=${*:-1e4 1e5 1e6}
for n in $sizes; do
  file="$work/net_$n.rds"
  R_LIBS="$work/lib" Rscript "$root/bench/sparse_start.R" draw "$n" "$file"
  R_LIBS="$work/lib" /usr/bin/time -v Rscript "$root/bench/sparse_start.R" start "$file" 2 \
    2> "$work/time_$n.log"
  grep -E "Maximum resident|Elapsed" "$work/time_$n.log"
  rm -f "$file"
done
