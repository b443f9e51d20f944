# SPDX-License-Identifier: LGPL-2.1-or-later
# shellcheck shell=bash
# A one-node Slurm cluster of a test's own, sourced by it: munge, a MariaDB server and slurmdbd for the
# accounting that sacct reads, slurmctld and slurmd, all configured and kept in one scratch folder, on
# loopback ports that nothing else listens on, and stopped when the test ends. Debian's slurm-wlm, slurmdbd,
# munge and mariadb-server provide them.
#   start_slurm_cluster DIR   starts it; SLURM_CONF then points the clients (sbatch, sacct, ...) at it
#   slurm_skip_reason         prints why this machine cannot run one, or nothing when it can

slurm_skip_reason() {
  [ "$(id -u)" -eq 0 ] || { echo "slurmd runs jobs as their users, so it needs root"; return; }
  local program
  for program in munged mungekey mariadb-install-db mariadbd slurmdbd slurmctld slurmd sbatch sacct sacctmgr; do
    command -v "$program" >/dev/null || PATH=$PATH:/usr/sbin command -v "$program" >/dev/null ||
      { echo "$program is not installed (scripts/install-deps.sh installs it)"; return; }
  done
}

# The daemons' process IDs, in the order they started; they stop in the reverse order.
slurm_daemons=()
stop_slurm_cluster() {
  local i
  for ((i = ${#slurm_daemons[@]} - 1; i >= 0; i--)); do
    kill "${slurm_daemons[i]}" 2>/dev/null || true
    wait "${slurm_daemons[i]}" 2>/dev/null || true
  done
  slurm_daemons=()
}

# start_daemon NAME COMMAND...: runs COMMAND in the background, its output in the cluster's log folder.
start_daemon() {
  local name=$1
  shift
  "$@" >>"$slurm_dir/log/$name.out" 2>&1 &
  slurm_daemons+=($!)
}

# free_port: a loopback TCP port that nothing listens on.
free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 40000))
    ss -Htln "sport = :$port" | grep -q . || { echo "$port"; return; }
  done
}

# wait_for WHAT COMMAND...: runs COMMAND until it succeeds, for at most 60 seconds.
wait_for() {
  local what=$1 tries=0
  shift
  until "$@" >/dev/null 2>&1; do
    tries=$((tries + 1))
    [ $tries -lt 600 ] || fail "the cluster's $what did not come up; see $slurm_dir"
    sleep 0.1
  done
}

start_slurm_cluster() {
  slurm_dir=$1
  export PATH=$PATH:/usr/sbin
  trap stop_slurm_cluster EXIT
  mkdir -p "$slurm_dir"/{munge,db,state,spool,log}
  chmod 755 "$slurm_dir/munge"

  mungekey --create --keyfile="$slurm_dir/munge/munge.key" >/dev/null 2>&1
  start_daemon munged munged --foreground --force --socket="$slurm_dir/munge/socket" --key-file="$slurm_dir/munge/munge.key" \
    --pid-file="$slurm_dir/munge/munged.pid" --seed-file="$slurm_dir/munge/seed" \
    --log-file="$slurm_dir/log/munged.log"

  mariadb-install-db --no-defaults --datadir="$slurm_dir/db" --user=root --auth-root-authentication-method=socket \
    --skip-test-db >"$slurm_dir/log/mariadb-install.log" 2>&1 || fail "mariadb-install-db failed; see $slurm_dir/log"
  export MYSQL_UNIX_PORT=$slurm_dir/db.socket
  start_daemon mariadbd mariadbd --no-defaults --datadir="$slurm_dir/db" --socket="$MYSQL_UNIX_PORT" --skip-networking --user=root \
    --pid-file="$slurm_dir/db.pid" --log-error="$slurm_dir/log/mariadb.log" --innodb-buffer-pool-size=16M

  local host ctld_port slurmd_port dbd_port
  host=$(hostname -s)
  ctld_port=$(free_port) slurmd_port=$(free_port) dbd_port=$(free_port)
  export SLURM_CONF=$slurm_dir/slurm.conf
  # CPUs as the README's job asks for: slurmd takes the configured count over what the machine has.
  cat >"$SLURM_CONF" <<CONF
ClusterName=scrivanetest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$slurm_dir/munge/socket
StateSaveLocation=$slurm_dir/state
SlurmdSpoolDir=$slurm_dir/spool/%n
SlurmctldPidFile=$slurm_dir/slurmctld.pid
SlurmdPidFile=$slurm_dir/slurmd.pid
SlurmctldLogFile=$slurm_dir/log/slurmctld.log
SlurmdLogFile=$slurm_dir/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SlurmdParameters=config_overrides
MpiDefault=none
ReturnToService=2
AccountingStorageType=accounting_storage/slurmdbd
AccountingStorageHost=127.0.0.1
AccountingStoragePort=$dbd_port
# The MUNGE socket of the connections to slurmdbd.
AccountingStoragePass=$slurm_dir/munge/socket
NodeName=scrivane-node NodeHostname=$host NodeAddr=127.0.0.1 CPUs=16 State=UNKNOWN
PartitionName=batch Nodes=scrivane-node Default=YES MaxTime=INFINITE State=UP
CONF
  cat >"$slurm_dir/slurmdbd.conf" <<CONF
DbdHost=localhost
DbdAddr=127.0.0.1
DbdPort=$dbd_port
SlurmUser=root
AuthType=auth/munge
AuthInfo=socket=$slurm_dir/munge/socket
StorageType=accounting_storage/mysql
StorageHost=localhost
StorageUser=root
StorageLoc=scrivane_accounting
PidFile=$slurm_dir/slurmdbd.pid
LogFile=$slurm_dir/log/slurmdbd.log
CONF
  chmod 600 "$slurm_dir/slurmdbd.conf"

  wait_for "MariaDB server" test -S "$MYSQL_UNIX_PORT"
  wait_for munged test -S "$slurm_dir/munge/socket"
  start_daemon slurmdbd slurmdbd -D
  wait_for slurmdbd sacctmgr -n list cluster
  sacctmgr -i add cluster scrivanetest >/dev/null
  start_daemon slurmctld slurmctld -D -i
  start_daemon slurmd slurmd -D -N scrivane-node
  wait_for "node" sh -c 'sinfo -h -N -o %t | grep -qx idle'
}
