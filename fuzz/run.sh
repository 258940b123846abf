#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan + UBSan) and runs each one
# for FUZZ_SECONDS seconds, starting from the seeds and regression inputs in
# fuzz/corpus/<target>. New inputs go to <build>/corpus/<target>, findings to
# <build>/artifacts/<target>; the repository's corpus is only read.
#
#   FUZZ_SECONDS  seconds per target (default 60)
#   FUZZ_TARGETS  targets to run (default: all)
#   FUZZ_BUILD    build folder (default: build-fuzz)
#   FUZZ_TIMEOUT  seconds after which an input counts as a hang (default 30:
#                 the sanitizers make a job 3 to 10 times slower than a plain
#                 build, in which the bar is 10 seconds)
#   FUZZ_ARGS     extra libFuzzer arguments
# Exits 1 when a target found a crash, a sanitizer report, a violation (a
# write outside the output folder, a changed input) or a hang.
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

# Every job writes and removes a small tree per input: keep that in memory.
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
    -max_total_time="$seconds" -timeout="${FUZZ_TIMEOUT:-30}" -rss_limit_mb=2048 -max_len="$(max_len "$target")" \
    -artifact_prefix="$artifacts/" -print_final_stats=1 ${FUZZ_ARGS:-} >"$log" 2>&1
  rc=$?
  set -e
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  echo "fuzz: $target: ${runs:-?} executions, ${speed:-?}/s, exit $rc"
  if [[ $rc -ne 0 ]]; then
    status=1
    grep -E "ERROR|VIOLATION|SUMMARY|Test unit written" "$log" | head -20 || true
    echo "fuzz: full log in $log"
  fi
done
exit $status
