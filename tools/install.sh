#!/bin/sh
# Usage: sh tools/install.sh NAME [R CMD INSTALL options]
# Prepares build/NAME (see prepare.sh), builds the package's tarball there
# and installs it into build/NAME/lib, then prints the path of build/NAME.
# The vignette is not built: building it installs the package once more,
# with whatever compiler flags the caller set (the sanitizers' included).
# The output of the build and the install is kept in build.log and
# install.log there, and shown on stderr if either fails.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
name=$1
shift
work=$(sh "$root/tools/prepare.sh" "$name")
mkdir "$work/lib"
cd "$work"
R CMD build --no-manual --no-build-vignettes "$root" > build.log 2>&1 || { cat build.log >&2; exit 1; }
R CMD INSTALL "$@" -l lib tessora_*.tar.gz > install.log 2>&1 || { cat install.log >&2; exit 1; }
echo "$work"
