#!/bin/sh
# Installs tessora into build/slurm/lib, brings up a one-node Slurm cluster
# on this machine (tools/slurm/up.sh, as root) and runs tools/slurm_check.R:
# a sampled fit here and as Slurm jobs through future.batchtools must be
# identical. The cluster is stopped however the script ends. Installs the
# Debian packages slurm-wlm, munge and r-cran-future.batchtools if missing.
set -eu
export LC_ALL=C.UTF-8

root=$(cd "$(dirname "$0")/.." && pwd)
work=$(EXTRA_PACKAGES="slurm-wlm munge r-cran-future.batchtools" sh "$root/tools/install.sh" slurm)

export SLURM_STATE="${SLURM_STATE:-${TMPDIR:-/tmp}/tessora-slurm}"
export SLURM_CONF="$SLURM_STATE/slurm.conf"
# batchtools finds its jobs with squeue --user=$USER: without USER (as in a
# bare root shell) it sees none running, and takes them to have expired.
export USER="${USER:-$(id -un)}"
trap 'sh "$root/tools/slurm/down.sh"' EXIT
sh "$root/tools/slurm/up.sh"

# The jobs inherit this environment, R_LIBS with it; batchtools keeps its
# files under the working folder.
cd "$work"
R_LIBS="$work/lib" Rscript "$root/tools/slurm_check.R" "$root/tools/slurm/slurm.tmpl"
