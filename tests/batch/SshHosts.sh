# SPDX-License-Identifier: LGPL-2.1-or-later
# shellcheck shell=bash
# Two test hosts on this machine, sourced by a test: network namespaces node1 and node2, each with an sshd
# of its own, and a head namespace that reaches them over the test's own bridge (in a namespace of its
# own too, so no address lands on the machine's interfaces). The keys, the sshd configurations and the
# known hosts are made in the scratch folder; the hosts share this machine's file system, as batch hosts
# share one, and each has a prefix of its own.
#   ssh_hosts_skip_reason        prints why this machine cannot host them, or nothing when it can
#   start_ssh_hosts DIR BIN_DIR  starts them; PARALLEL_SSH then names the ssh command that reaches them
#   on_head COMMAND...           runs COMMAND in the head namespace

ssh_hosts_skip_reason() {
  [ "$(id -u)" -eq 0 ] || { echo "network namespaces and sshd need root"; return; }
  local program
  for program in ip sshd ssh ssh-keygen; do
    command -v "$program" >/dev/null || PATH=$PATH:/usr/sbin command -v "$program" >/dev/null ||
      { echo "$program is not installed (scripts/install-deps.sh installs it)"; return; }
  done
  local probe=scrivane-probe-$$
  ip netns add "$probe" 2>/dev/null || { echo "this machine does not let the test make network namespaces"; return; }
  ip netns del "$probe"
}

ssh_namespace_prefix=scrivane-$$
ssh_namespaces=()
ssh_daemons=()
stop_ssh_hosts() {
  local pid namespace
  for pid in "${ssh_daemons[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  for namespace in "${ssh_namespaces[@]}"; do
    ip netns del "$namespace" 2>/dev/null || true
  done
  ssh_daemons=() ssh_namespaces=()
}

on_head() { ip netns exec "$ssh_namespace_prefix-head" "$@"; }

start_ssh_hosts() {
  local dir=$1 bin=$2 switch=$ssh_namespace_prefix-switch
  export PATH=$PATH:/usr/sbin
  trap stop_ssh_hosts EXIT
  mkdir -p "$dir"
  ssh-keygen -q -t ed25519 -N '' -C scrivane-test -f "$dir/id"
  install -m 600 "$dir/id.pub" "$dir/authorized_keys"
  ip netns add "$switch"
  ssh_namespaces+=("$switch")
  ip -n "$switch" link add bridge type bridge
  ip -n "$switch" link set bridge up

  # head is 10.77.0.1; node1 and node2 follow.
  local host address number=1
  : >"$dir/known_hosts"
  : >"$dir/ssh_config"
  for host in head node1 node2; do
    local namespace=$ssh_namespace_prefix-$host
    address=10.77.0.$number
    number=$((number + 1))
    ip netns add "$namespace"
    ssh_namespaces+=("$namespace")
    ip -n "$namespace" link set lo up
    ip -n "$namespace" link add eth0 type veth peer name "$host" netns "$switch"
    ip -n "$switch" link set "$host" master bridge up
    ip -n "$namespace" addr add "$address/24" dev eth0
    ip -n "$namespace" link set eth0 up
    [ "$host" = head ] && continue

    mkdir -p "$dir/$host"
    ssh-keygen -q -t ed25519 -N '' -C "$host" -f "$dir/$host/host_key"
    echo "$host,$address $(cat "$dir/$host/host_key.pub")" >>"$dir/known_hosts"
    printf 'Host %s\n  HostName %s\n' "$host" "$address" >>"$dir/ssh_config"
    # Each host's sessions find the installed tools on PATH and keep a prefix of their own.
    cat >"$dir/$host/sshd_config" <<CONF
ListenAddress $address
HostKey $dir/$host/host_key
PidFile $dir/$host/sshd.pid
AuthorizedKeysFile $dir/authorized_keys
# The key files are the test's own (0600); the folders above the scratch folder may be shared ones such
# as /tmp, which strict modes refuse. Only the test's bridge reaches this sshd.
StrictModes no
AuthenticationMethods publickey
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
UsePAM no
SetEnv PATH=$bin:/usr/local/bin:/usr/bin:/bin SCRIVANE_PREFIX=$dir/$host/prefix HOME=$dir/$host
CONF
    mkdir -p /run/sshd # the privilege separation directory, which sshd requires
    ip netns exec "$namespace" "$(command -v sshd)" -D -e -f "$dir/$host/sshd_config" >>"$dir/$host/sshd.log" 2>&1 &
    ssh_daemons+=($!)
  done
  cat >>"$dir/ssh_config" <<CONF
Host *
  User root
  IdentityFile $dir/id
  IdentitiesOnly yes
  UserKnownHostsFile $dir/known_hosts
  StrictHostKeyChecking yes
  BatchMode yes
  ConnectTimeout 10
CONF
  export PARALLEL_SSH="ssh -F $dir/ssh_config"
  local tries
  for host in node1 node2; do
    tries=0
    until on_head $PARALLEL_SSH "$host" true 2>/dev/null; do
      tries=$((tries + 1))
      [ $tries -lt 100 ] || fail "ssh to $host does not answer: $(on_head $PARALLEL_SSH "$host" true 2>&1)"
      sleep 0.1
    done
  done
}
