#!/bin/sh
# Usage: sh tools/readme.sh [check]
# Knits README.Rmd into README.md with the package installed in build/readme,
# so that the output README.md shows is the code's own. With `check`, knits
# into build/readme instead and fails if README.md differs from it.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(sh "$root/tools/install.sh" readme)
out="$root/README.md"
[ "${1:-}" = check ] && out="$work/README.md"
cd "$root"
R_LIBS="$work/lib" Rscript -e "knitr::knit('README.Rmd', output = '$out', quiet = TRUE)" > "$work/knit.log" 2>&1 ||
  { cat "$work/knit.log" >&2; exit 1; }
if [ "${1:-}" = check ]; then
  if ! diff -u "$root/README.md" "$out" > "$work/readme.diff"; then
    head -n 40 "$work/readme.diff"
    echo "README.md is not what README.Rmd makes: run sh tools/readme.sh"
    exit 1
  fi
fi
