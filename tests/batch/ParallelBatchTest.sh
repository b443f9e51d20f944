#!/usr/bin/env bash
# The README's GNU parallel batch, on this machine alone (the hosts file names only ":", so no ssh): a
# manifest of WAV files in folders, one name with a space and one file that is no WAV. The first run encodes
# the good ones, leaves nothing under the bad one's output name and logs its exit status; after the bad input
# is replaced, the same command encodes only that one and leaves the finished outputs as they were.
#   ParallelBatchTest.sh BIN_DIR SCRATCH_DIR
set -euo pipefail
bin=$1 scratch=$2
. "$(dirname "$0")/../ShellChecks.sh"

rm -rf "$scratch"
mkdir -p "$scratch/wav/disc 2"
cd "$scratch"
export HOME=$scratch SCRIVANE_PREFIX=$scratch/prefix PATH=$bin:$PATH
unset SCRIVANE_PATH
make_tone wav/one.wav
make_tone "wav/disc 2/two.wav"
echo "not a WAV file" >wav/bad.wav

find "$scratch/wav" -name '*.wav' | sort | sed "s|^$scratch/wav/\(.*\)\.wav\$|&\t$scratch/wma/\1.wma|" >manifest.tsv
echo "2/:" >hosts
batch() {
  parallel --colsep '\t' --sshloginfile hosts --joblog batch.log --resume-failed \
    'mkdir -p {2//} && scrivane-encode --quiet {1} {2}' :::: manifest.tsv
}

status=0
batch 2>/dev/null || status=$?
[ $status -eq 1 ] || fail "the first run ends with $status; one failed job should make it 1"
expect_wma wma/one.wma
expect_wma "wma/disc 2/two.wma"
[ ! -e wma/bad.wma ] || fail "the input that is no WAV file left an output"
leftovers=$(find wma -name '*.partial')
[ -z "$leftovers" ] || fail "side files are left: $leftovers"
bad_status=$(awk -F'\t' '$9 ~ /bad\.wav/ {print $7}' batch.log)
[ "$bad_status" = 4 ] || fail "the log gives the bad input the exit status '$bad_status', not 4"

finished=$(stat -c '%i %y %n' wma/one.wma "wma/disc 2/two.wma")
make_tone wav/bad.wav
batch || fail "the rerun ends with $?"
expect_wma wma/bad.wma
[ "$(stat -c '%i %y %n' wma/one.wma "wma/disc 2/two.wma")" = "$finished" ] ||
  fail "the rerun wrote outputs that were finished"
jobs_run=$(tail -n +2 batch.log | wc -l)
[ "$jobs_run" -eq 4 ] || fail "$jobs_run jobs ran over both runs; expected the 3 of the manifest and 1 rerun"
echo "the batch ran, and its rerun did only what had failed"
