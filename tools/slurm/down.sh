#!/bin/sh
# Usage: sh tools/slurm/down.sh
# Stops the cluster of tools/slurm/up.sh, each daemon by the pid in its pid
# file, and removes $SLURM_STATE (kept with KEEP_LOGS=1). Safe to run when
# the cluster is not up, or only partly.
set -u
state=${SLURM_STATE:-${TMPDIR:-/tmp}/tessora-slurm}
export SLURM_CONF="$state/slurm.conf"

# The daemons' pids, read before they stop: they remove their pid files
# as they begin to.
for daemon in slurmd slurmctld munged; do
  eval "pid_$daemon=\$(cat \"\$state/\$daemon.pid\" 2> /dev/null)"
done
pid_of() { eval "echo \${pid_$1}"; }
# Whether daemon $1 runs under the pid it wrote, and not another process
# that took that pid since.
alive() {
  pid=$(pid_of "$1")
  [ -n "$pid" ] && [ "$(cat "/proc/$pid/comm" 2> /dev/null)" = "$1" ]
}

if alive slurmctld; then
  # Jobs still queued first: slurmd waits 10 s on their epilogues once the
  # controller is gone.
  timeout 10 scancel --user=root
  for i in $(seq 60); do
    [ -z "$(squeue -h 2> /dev/null)" ] && break
    sleep 0.25
  done
  timeout 10 scontrol shutdown
fi
for daemon in slurmd slurmctld munged; do
  [ "$daemon" = munged ] && alive munged && kill -TERM "$(pid_of munged)"
  # Up to 10 s to end; SIGTERM after 5 s, SIGKILL after 10.
  for i in $(seq 40); do
    alive "$daemon" || break
    [ "$i" = 20 ] && kill -TERM "$(pid_of "$daemon")"
    sleep 0.25
  done
  if alive "$daemon"; then
    echo "SIGKILL $daemon $(pid_of "$daemon")" >&2
    kill -KILL "$(pid_of "$daemon")"
  fi
done
[ "${KEEP_LOGS:-0}" = 1 ] || rm -rf "${state:?}"
echo "slurm down"
