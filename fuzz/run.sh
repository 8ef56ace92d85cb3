#!/usr/bin/env bash
# run.sh LIST SECONDS JOBS [NAME...]: runs the fuzzers of LIST (lines "name binary workdir
# quickruns seeddir...", written by the fuzzer build), or only those named, SECONDS each,
# JOBS at a time; what they add to their corpus stays in workdir/corpus.
# run.sh --quick LIST NAME: the regression run of the test suite: a fixed seed, the line's
# number of inputs, a fresh corpus from the seeds. It keeps to
# workdir/quick, emptied first, so it neither reads nor disturbs a longer run's files.
# A crash goes to workdir/crash-*, each fuzzer's output to workdir/log. Exits non-zero when
# any fuzzer failed.
set -euo pipefail
quick=0
if [ "${1:-}" = --quick ]; then
  quick=1
  shift
  set -- "$1" 0 1 "$2"
fi
list=$1 seconds=$2 jobs=$3
shift 3
supp=$(cd "$(dirname "$0")/../sanitizers" && pwd)
export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$supp/lsan.supp:print_suppressions=0

run_one() {
  local name=$1 binary=$2 work=$3 runs=$4
  shift 4
  local corpus=$work/corpus budget=(-max_total_time="$seconds")
  if [ "$quick" -eq 1 ]; then
    budget=(-seed=1 -runs="$runs" -max_total_time=100)
  fi
  mkdir -p "$corpus"
  local start=$SECONDS status=0
  "$binary" "${budget[@]}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/" "$corpus" "$@" </dev/null >"$work/log" 2>&1 || status=$?
  echo "$status" >"$work/status"
  local executed
  executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)
  if [ "$status" -eq 0 ]; then
    echo "$name: ${executed:-?} executions in $((SECONDS - start)) s, no crash"
  else
    echo "$name: FAILED after ${executed:-?} executions (exit $status); see $work/log"
    tail -n 60 "$work/log"
  fi
}

works=()
while read -r name binary work runs seeds; do
  if [ $# -gt 0 ] && [[ " $* " != *" $name "* ]]; then
    continue
  fi
  if [ "$quick" -eq 1 ]; then
    work=$work/quick
    rm -rf "$work"
  fi
  mkdir -p "$work"
  rm -f "$work/status"
  # shellcheck disable=SC2086
  run_one "$name" "$binary" "$work" "$runs" $seeds &
  works+=("$work")
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n || true
  done
done <"$list"
wait
[ ${#works[@]} -gt 0 ] || { echo "no fuzzer of that name in $list" >&2; exit 1; }
failed=0
for work in "${works[@]}"; do
  [ "$(cat "$work/status" 2>/dev/null)" = 0 ] || failed=1
done
exit "$failed"
