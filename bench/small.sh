#!/bin/sh
# Usage: sh bench/small.sh [--times T] [case ...]
#   (default T = 10; cases karate flo model50 model200 model200_ml)
# The instructions of one small fit (the small cases of bench/optimum.R),
# counted by callgrind, against the
# version just before the quasi-Newton ascent was merged (commit ccc01cb),
# which bench/optimum.sh installs into build/bench-optimum-base/lib (done
# here if it is missing). Instructions do not depend on what else the
# machine runs, unlike the wall times of bench/optimum.R's small cases. Each
# case runs in R under callgrind once with T further fits and once with
# none; their difference over T is the instructions of one fit. The first
# fit of a session, which loads the packages the start needs, is printed
# apart. All runs go in parallel, one process each.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
times=10
if [ "${1:-}" = "--times" ]; then times=$2; shift 2; fi
cases=${*:-karate flo model50 model200 model200_ml}
work=$(sh "$root/tools/install.sh" bench-small)
base="$root/build/bench-optimum-base"
if [ ! -d "$base/lib/tessora" ]; then
  rm -rf "$base"
  mkdir -p "$base/src" "$base/lib"
  git -C "$root" archive ccc01cb | tar -x -C "$base/src"
  R CMD INSTALL --no-test-load -l "$base/lib" "$base/src" > "$base/install.log" 2>&1 ||
    { cat "$base/install.log" >&2; exit 1; }
fi
out="$work/callgrind"
mkdir -p "$out"
for version in base new; do
  lib="$work/lib"
  [ "$version" = base ] && lib="$base/lib"
  for case in $cases; do
    for t in 0 "$times"; do
      R_LIBS="$lib" R -d "valgrind --tool=callgrind --callgrind-out-file=$out/$version.$case.$t.out" \
        --vanilla --slave -f "$root/bench/optimum.R" --args --count "$case" "$t" \
        > "$out/$version.$case.$t.log" 2>&1 &
    done
  done
done
wait
grep -m1 "model name" /proc/cpuinfo | sed 's/.*: /CPU: /'
refs() { sed -n 's/.*refs: *//p' "$out/$1.log" | tr -d ,; }
printf "%-12s %14s %14s %9s %16s %16s\n" case "base/fit" "new/fit" "new/base" "base first run" "new first run"
for case in $cases; do
  b0=$(refs "base.$case.0"); bt=$(refs "base.$case.$times")
  n0=$(refs "new.$case.0"); nt=$(refs "new.$case.$times")
  awk -v c="$case" -v t="$times" -v b0="$b0" -v bt="$bt" -v n0="$n0" -v nt="$nt" 'BEGIN {
    b = (bt - b0) / t; n = (nt - n0) / t
    printf "%-12s %13.1fM %13.1fM %9.3f %15.0fM %15.0fM\n", c, b / 1e6, n / 1e6, n / b, b0 / 1e6, n0 / 1e6 }'
done
