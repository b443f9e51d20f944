#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# The README's GNU parallel batch: on this machine alone (the hosts file names ":", so no ssh), or with
# "ssh" over ssh to two test hosts in network namespaces (SshHosts.sh), each running jobs. A manifest of
# WAV files in folders, one name with a space and one file that is no WAV. The first run encodes the good
# ones, leaves nothing under the bad one's output name and logs its exit status; after the bad input is
# replaced, the same command encodes only that one, replacing what a stopped run would have kept under its
# name, and leaves the finished outputs as they were. The ssh form is skipped, with the reason, where the
# machine cannot host the namespaces.
#   ParallelBatchTest.sh BIN_DIR SCRATCH_DIR [ssh]
set -euo pipefail
bin=$1 scratch=$2 over=${3:-}
here=$(dirname "$0")
. "$here/../ShellChecks.sh"
. "$here/SshHosts.sh"
if [ "$over" = ssh ]; then
  reason=$(ssh_hosts_skip_reason)
  if [ -n "$reason" ]; then
    echo "SKIPPED: $reason"
    exit 77
  fi
fi

rm -rf "$scratch"
mkdir -p "$scratch/wav/disc 2"
cd "$scratch"
export HOME=$scratch SCRIVANE_PREFIX=$scratch/prefix PATH=$bin:$PATH
unset SCRIVANE_PATH
make_tone wav/one.wav
make_tone "wav/disc 2/two.wav"
echo "not a WAV file" >wav/bad.wav

find "$scratch/wav" -name '*.wav' | sort | sed "s|^$scratch/wav/\(.*\)\.wav\$|&\t$scratch/wma/\1.wma|" >manifest.tsv
hosts=(:)
runner=()
if [ "$over" = ssh ]; then
  start_ssh_hosts "$scratch/ssh-hosts" "$bin"
  hosts=(node1 node2)
  runner=(on_head)
fi
printf '2/%s\n' "${hosts[@]}" >hosts
batch() {
  "${runner[@]}" parallel --colsep '\t' --sshloginfile hosts --joblog batch.log --resume-failed \
    'mkdir -p {2//} && scrivane-encode --quiet -y {1} {2}' :::: manifest.tsv
}

status=0
batch 2>/dev/null || status=$?
[ $status -eq 1 ] || fail "the first run ends with $status; one failed job should make it 1"
expect_wma wma/one.wma
expect_wma "wma/disc 2/two.wma"
[ ! -e wma/bad.wma ] || fail "the input that is no WAV file left an output"
leftovers=$(find wma -name '*.scrivane-partial')
[ -z "$leftovers" ] || fail "side files are left: $leftovers"
bad_status=$(awk -F'\t' '$9 ~ /bad\.wav/ {print $7}' batch.log)
[ "$bad_status" = 4 ] || fail "the log gives the bad input the exit status '$bad_status', not 4"

finished=$(stat -c '%i %y %n' wma/one.wma "wma/disc 2/two.wma")
make_tone wav/bad.wav
echo "the short file a stopped run keeps" >wma/bad.wma
batch || fail "the rerun ends with $?"
expect_wma wma/bad.wma
[ "$(stat -c '%i %y %n' wma/one.wma "wma/disc 2/two.wma")" = "$finished" ] ||
  fail "the rerun wrote outputs that were finished"
used=$(tail -n +2 batch.log | cut -f2 | sort -u | paste -sd' ')
[ "$used" = "${hosts[*]}" ] || fail "the jobs ran on '$used', not on each of ${hosts[*]}"
jobs_run=$(tail -n +2 batch.log | wc -l)
[ "$jobs_run" -eq 4 ] || fail "$jobs_run jobs ran over both runs; expected the 3 of the manifest and 1 rerun"
echo "the batch ran, and its rerun did only what had failed"
