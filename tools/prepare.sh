#!/bin/sh
# Usage: sh tools/prepare.sh NAME
# Installs the Debian packages that building, checking and trying tessora
# need, and those named in EXTRA_PACKAGES, if any of them is missing
# (apt-get as root, or through sudo), then empties build/NAME and prints
# its path. Everything else goes to stderr.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
packages="r-base-dev r-cran-rcpp r-cran-rcppeigen r-cran-testthat r-cran-rspectra r-cran-cli
  r-cran-matrix r-cran-igraph r-cran-network r-cran-knitr r-cran-rmarkdown
  r-cran-future r-cran-future.apply r-cran-progressr pandoc qpdf
  valgrind libasan8 libubsan1 ${EXTRA_PACKAGES:-}"

missing=""
for package in $packages; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
    missing="$missing $package"
  fi
done

if [ -n "$missing" ]; then
  if [ "$(id -u)" -eq 0 ]; then
    as_root=""
  else
    as_root="sudo"
  fi
  {
    echo "Installing:$missing"
    $as_root apt-get update
    $as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
  } >&2
fi

work="$root/build/$1"
rm -rf "$work"
mkdir -p "$work"
echo "$work"
