#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan + UBSan) and runs each one
# for FUZZ_SECONDS seconds, starting from the seeds and regression inputs in
# fuzz/corpus/<target>. New inputs go to <build>/corpus/<target>, findings to
# <build>/artifacts/<target>; the repository's corpus is only read. Then every
# input of both corpora is replayed once on the memory disk and once on the
# real one, and what the jobs wrote must be the same.
#
#   FUZZ_SECONDS  seconds per target (default 60)
#   FUZZ_TARGETS  targets to run (default: all)
#   FUZZ_BUILD    build folder (default: build-fuzz)
#   FUZZ_TIMEOUT  seconds after which an input counts as a hang (default 30:
#                 the sanitizers make a job 3 to 10 times slower than a plain
#                 build, in which the bar is 10 seconds)
#   FUZZ_SEED     libFuzzer's seed (default 1; 0 draws a new one). With a
#                 fixed seed every run takes the same inputs in the same order,
#                 so CI repeats a run that is known to pass instead of failing
#                 on whatever a fresh draw happens to find first; campaigns
#                 that look for new findings pass FUZZ_SEED=0.
#   FUZZ_ARGS     extra libFuzzer arguments
#   FUZZ_REAL_DISK=1       fuzz on the real disk (below $TMPDIR) instead of
#                          the memory disk
#   FUZZ_COMPARE_DISKS=0   skip the replay on both disks
# Exits 1 when a target found a crash, a sanitizer report, a violation (a
# write outside the output folder, a changed input) or a hang, or when the
# two disks disagree.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
build=${FUZZ_BUILD:-build-fuzz}
targets=(${FUZZ_TARGETS:-job job_verbose hs fdi_units header})

bash scripts/install-deps.sh
start=$(date +%s)
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVESKAR_FUZZ=ON -DVESKAR_SANITIZE=ON -DVESKAR_GUI=OFF -DVESKAR_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"
echo "fuzz: build took $(($(date +%s) - start)) s"

# The real disk, when asked for or compared with, is best kept in memory.
if [[ -w /dev/shm ]]; then
  export TMPDIR=/dev/shm
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

max_len() {
  case $1 in
    job | job_verbose | fdi_units) echo 16384 ;;
    *) echo 4096 ;;
  esac
}

# Replays every input of the target's corpora on both disks and compares
# what the jobs wrote (names, sizes, contents, errors and message boxes).
compare_disks() {
  local target=$1 listing="$build/disks-$1"
  local inputs=()
  mapfile -t inputs < <(find "$build/corpus/$target" "fuzz/corpus/$target" -type f | sort)
  for real in 0 1; do
    # The real disk's folder has a made-up name; the memory disk's is fixed.
    if ! FUZZ_REAL_DISK=$real FUZZ_LIST_OUTPUT=1 ASAN_OPTIONS=detect_leaks=0 \
      "$build/fuzz/fuzz_$target" -timeout="${FUZZ_TIMEOUT:-30}" -rss_limit_mb=2048 \
      "${inputs[@]}" >"$listing-$real.log" 2>&1; then
      echo "fuzz: $target: replay on the $([[ $real == 1 ]] && echo real || echo memory) disk failed, log in $listing-$real.log"
      return 1
    fi
    grep -a -E '^==veskar-fuzz== output|^  ' "$listing-$real.log" |
      sed -E 's#/[^ ]*/veskar-fuzz-[A-Za-z0-9]{6}#/veskar-fuzz#g' >"$listing-$real.txt"
  done
  if ! cmp -s "$listing-0.txt" "$listing-1.txt"; then
    echo "fuzz: $target: the memory disk and the real disk differ:"
    diff -a "$listing-0.txt" "$listing-1.txt" | head -20 || true
    return 1
  fi
  echo "fuzz: $target: ${#inputs[@]} inputs wrote the same on both disks"
}

status=0
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  artifacts="$build/artifacts/$target"
  log="$build/fuzz-$target.log"
  mkdir -p "$corpus" "$artifacts"
  dict=()
  if [[ -f fuzz/${target%_verbose}.dict ]]; then
    dict=(-dict="fuzz/${target%_verbose}.dict")
  fi
  echo "fuzz: $target for $seconds s"
  set +e
  # shellcheck disable=SC2086
  "$build/fuzz/fuzz_$target" "$corpus" "fuzz/corpus/$target" "${dict[@]}" \
    -max_total_time="$seconds" -seed="${FUZZ_SEED:-1}" -timeout="${FUZZ_TIMEOUT:-30}" -rss_limit_mb=2048 -max_len="$(max_len "$target")" \
    -artifact_prefix="$artifacts/" -print_final_stats=1 ${FUZZ_ARGS:-} >"$log" 2>&1
  rc=$?
  set -e
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  echo "fuzz: $target: ${runs:-?} executions, ${speed:-?}/s, exit $rc"
  if [[ $rc -ne 0 ]]; then
    status=1
    grep -a -E "ERROR|VIOLATION|SUMMARY|Test unit written" "$log" | head -20 || true
    echo "fuzz: full log in $log"
  elif [[ ${FUZZ_COMPARE_DISKS:-1} != 0 ]] && ! compare_disks "$target"; then
    status=1
  fi
done
exit $status
