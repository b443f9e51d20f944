#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# The README's Slurm batch on a one-node cluster of the test's own: the job script and the two sbatch
# commands are taken from the README as they stand there. A manifest of WAV files in folders, one name with
# a space and one file that is no WAV: the job array encodes the good ones and its task for the bad one fails
# with the tool's status; after the bad input is replaced, the README's resubmission runs only that task and
# leaves the finished outputs as they were. Skipped, with the reason, where the machine cannot run a cluster.
#   SlurmBatchTest.sh BIN_DIR SCRATCH_DIR README
set -euo pipefail
bin=$1 scratch=$2 readme=$3
here=$(dirname "$0")
. "$here/../ShellChecks.sh"
. "$here/SlurmCluster.sh"

reason=$(slurm_skip_reason)
if [ -n "$reason" ]; then
  echo "SKIPPED: $reason"
  exit 77
fi

rm -rf "$scratch"
mkdir -p "$scratch/wav/disc 2" "$scratch/home"
export HOME=$scratch/home SCRIVANE_PREFIX=$scratch/prefix PATH=$bin:$PATH
unset SCRIVANE_PATH
# A Unix socket's path holds at most 107 bytes: the cluster's sockets live in a short private folder, whatever
# the length of the build folder's path; the scratch folder links to it, so its logs are found there.
cluster=$(mktemp -d /tmp/scrivane-slurm.XXXXXX)
ln -s "$cluster" "$scratch/cluster"
start_slurm_cluster "$cluster"
trap 'stop_slurm_cluster; rm -rf "$cluster"' EXIT
# A failure shows what the daemons said last.
fail() {
  echo "FAIL: $*" >&2
  tail -n 15 "$scratch"/cluster/log/*.log >&2
  exit 1
}

cd "$scratch"
sed -n '/^    #!\/bin\/bash$/,/^$/p' "$readme" | sed 's/^    //; /^$/d' >encode.sbatch
submit=$(sed -n 's/^    \(sbatch --array=1-.*\)$/\1/p' "$readme")
resubmit=$(sed -n 's/^    \(sbatch --array=\$(sacct .*\)$/\1/p' "$readme")
grep -q '^exec scrivane-encode' encode.sbatch && [ -n "$submit" ] && [ -n "$resubmit" ] ||
  fail "the README's Slurm recipe is not where the test reads it: $(cat encode.sbatch) / $submit / $resubmit"

make_tone wav/one.wav
make_tone "wav/disc 2/two.wav"
echo "not a WAV file" >wav/bad.wav
find "$scratch/wav" -name '*.wav' | sort | sed "s|^$scratch/wav/\(.*\)\.wav\$|&\t$scratch/wma/\1.wma|" >manifest.tsv

# run COMMAND TASKS: submits a job as the README does and waits until the queue has no task of it left and
# accounting has all TASKS of it finished, each under its array name (JOB_TASK), which accounting may give
# a finished task only a moment after its state.
job=
run() {
  local submitted tries=0
  submitted=$(bash -c "$1") || fail "$1 fails: $submitted"
  job=$(sed -n 's/^Submitted batch job \([0-9]*\)$/\1/p' <<<"$submitted")
  [ -n "$job" ] || fail "$1 submitted no job: $submitted"
  until [ -z "$(squeue -h -j "$job" 2>/dev/null)" ] && [ "$(finished_tasks | wc -l)" -eq "$2" ]; do
    tries=$((tries + 1))
    [ $tries -lt 1200 ] || fail "job $job did not finish: $(sacct -j "$job")"
    sleep 0.1
  done
}
# finished_tasks: each finished task of the job with its state and exit code, one "TASK STATE CODE" line each.
finished_tasks() {
  sacct -n -X -j "$job" -o JobID%30,State,ExitCode |
    awk -v job="$job" '$1 ~ "^" job "_[0-9]+$" && $2 ~ /^(COMPLETED|FAILED|CANCELLED|TIMEOUT|OUT_OF_MEMORY|NODE_FAIL)$/ {
      sub(/.*_/, "", $1); print $1, $2, $3 }' | sort
}
tasks() { sacct -n -X -j "$job" -o JobID%30,State,ExitCode | awk '{print $1, $2, $3}'; }

run "$submit" 3
[ "$(finished_tasks)" = "$(printf '1 FAILED 4:0\n2 COMPLETED 0:0\n3 COMPLETED 0:0')" ] ||
  fail "the job array's tasks ended as: $(tasks); the bad input's task (1) should fail with 4"
expect_wma wma/one.wma
expect_wma "wma/disc 2/two.wma"
[ ! -e wma/bad.wma ] || fail "the input that is no WAV file left an output"
[ -z "$(find wma -name '*.scrivane-partial')" ] || fail "side files are left: $(find wma -name '*.scrivane-partial')"

finished=$(stat -c '%i %y %n' wma/one.wma "wma/disc 2/two.wma")
make_tone wav/bad.wav
run "${resubmit//JOBID/$job}" 1
[ "$(finished_tasks)" = "1 COMPLETED 0:0" ] && [ "$(tasks | wc -l)" -eq 1 ] ||
  fail "the resubmission ran the tasks: $(tasks); only task 1 had failed"
expect_wma wma/bad.wma
[ "$(stat -c '%i %y %n' wma/one.wma "wma/disc 2/two.wma")" = "$finished" ] ||
  fail "the resubmission wrote outputs that were finished"
echo "the job array ran on Slurm, and its resubmission ran only the task that had failed"
