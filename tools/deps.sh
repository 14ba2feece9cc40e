#!/bin/sh
# Installs the Debian packages that building, checking and trying tessora
# need, if any of them is missing. Runs apt-get as root, or through sudo.
set -eu

packages="r-base-dev r-cran-rcpp r-cran-rcppeigen r-cran-testthat"

missing=""
for package in $packages; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
    missing="$missing $package"
  fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=""
else
  as_root="sudo"
fi
echo "Installing:$missing"
$as_root apt-get update
$as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
