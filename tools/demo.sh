#!/bin/sh
# Installs tessora into build/demo/lib, fits the karate club network and
# writes the positions plot to build/demo/karate.png.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
work=$(sh "$root/tools/install.sh" demo)
R_LIBS="$work/lib" Rscript "$root/tools/demo.R" "$work/karate.png"
