#!/bin/sh
# Installs tessora into build/demo/lib, fits the karate club network and
# writes the positions plot to build/demo/karate.png.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
work=$(sh "$root/tools/prepare.sh" demo)
mkdir "$work/lib"
cd "$work"
R CMD build --no-manual "$root" > build.log 2>&1 || { cat build.log; exit 1; }
R CMD INSTALL -l lib tessora_*.tar.gz > install.log 2>&1 || { cat install.log; exit 1; }
R_LIBS="$work/lib" Rscript "$root/tools/demo.R" "$work/karate.png"
