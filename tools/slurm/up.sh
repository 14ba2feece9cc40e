#!/bin/sh
# Usage: sh tools/slurm/up.sh
# Brings up a one-node Slurm cluster on this machine, for the checks of
# fits run as Slurm jobs: munged, slurmctld and slurmd as root, and returns
# once a batch job has run (about 3.5 s). Needs root and the Debian
# packages munge and slurm-wlm. Nothing under /etc is touched and no
# systemd, cgroups or accounting database is used: the key, the socket, the
# configuration, the pid files and the logs live under $SLURM_STATE
# (default $TMPDIR/tessora-slurm, a short path, as a Unix socket's is at
# most 108 characters). Clients then need
#   export SLURM_CONF=$SLURM_STATE/slurm.conf
# and tools/slurm/down.sh stops it all.
set -eu
state=${SLURM_STATE:-${TMPDIR:-/tmp}/tessora-slurm}
port=${SLURM_PORT:-6817}
# The node's name must be the one slurmd finds for itself.
host=$(hostname -s)
export SLURM_CONF="$state/slurm.conf"

if [ -e "$state/slurmctld.pid" ]; then
  echo "a cluster is up in $state: run tools/slurm/down.sh first" >&2
  exit 1
fi
rm -rf "$state"
mkdir -p "$state/ctld" "$state/d" "$state/log"
# munged wants its socket's folder searchable by all and writable by none
# but its owner.
chmod 755 "$state"

munge_key="$state/munge.key"
mungekey -c -k "$munge_key"
munged -S "$state/munge.sock" --origin=127.0.0.1 --key-file="$munge_key" \
  --pid-file="$state/munged.pid" --log-file="$state/log/munged.log" --seed-file="$state/munged.seed"
munge -n -S "$state/munge.sock" | unmunge -S "$state/munge.sock" > /dev/null

# The node's line (CPUs, sockets, memory) as slurmd finds them; addresses
# are 127.0.0.1, so that no name needs resolving. Process tracking through
# /proc and no task or accounting plugins keep cgroups out.
node=$(slurmd -C | head -n 1)
cat > "$SLURM_CONF" <<CONF
ClusterName=tessora
SlurmctldHost=$host(127.0.0.1)
SlurmUser=root
SlurmctldPort=$port
SlurmdPort=$((port + 1))
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$state/munge.sock
StateSaveLocation=$state/ctld
SlurmdSpoolDir=$state/d
SlurmctldPidFile=$state/slurmctld.pid
SlurmdPidFile=$state/slurmd.pid
SlurmctldLogFile=$state/log/slurmctld.log
SlurmdLogFile=$state/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
MpiDefault=none
MailProg=/bin/true
SchedulerParameters=batch_sched_delay=0
$node NodeAddr=127.0.0.1 State=UNKNOWN
PartitionName=main Nodes=ALL Default=YES MaxTime=INFINITE State=UP
CONF

# Both daemonise and write their pid files.
slurmctld
slurmd -N "$host"

# Up to 60 s for the node to be idle.
node_state=""
for i in $(seq 120); do
  node_state=$(sinfo -h -n "$host" -o %T 2> /dev/null || true)
  [ "$node_state" = idle ] && break
  sleep 0.5
done
if [ "$node_state" != idle ]; then
  echo "the node is '$node_state' after 60 s" >&2
  tail -n 20 "$state"/log/*.log >&2
  exit 1
fi
# A batch job, as batchtools submits them: the scheduler starts about 3 s
# after slurmctld, and the first job waits for it.
srun -N1 -n1 true
job=$(sbatch --parsable -o /dev/null --wrap true)
completed() { scontrol show job "$job" | grep -q JobState=COMPLETED; }
for i in $(seq 150); do
  completed && break
  sleep 0.2
done
if ! completed; then
  echo "the test batch job $job did not complete" >&2
  scontrol show job "$job" >&2
  exit 1
fi
echo "slurm up: SLURM_CONF=$SLURM_CONF (munged $(cat "$state/munged.pid")," \
  "slurmctld $(cat "$state/slurmctld.pid"), slurmd $(cat "$state/slurmd.pid"))"
