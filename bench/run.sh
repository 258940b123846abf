#!/usr/bin/env bash
# `make bench`: times whole extraction jobs of `veskar` on images written by
# veskar-mkimage, prints every figure beside its bar and writes the run to
# docs/performance.md.
#
#   bench/run.sh [BUILD]      BUILD: a build folder with veskar, veskar-mkimage
#                             and (optionally) veskar_bench; default "build".
#
# Environment: BENCH_DIR (work folder, default BUILD/bench-run, on the disk the
# figures are about), BENCH_RUNS (runs per figure, median taken; default 3),
# BENCH_KEEP=1 (keep the work folder), BENCH_QUICK=1 (small sizes, for trying
# the script; writes no docs), BENCH_PERF=1 (perf profile of the realistic job).
set -euo pipefail

build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$build" && pwd)
mkimage=$build/tools/veskar-mkimage
veskar=$build/src/cli/veskar
micro=$build/bench/veskar_bench
work=${BENCH_DIR:-$build/bench-run}
runs=${BENCH_RUNS:-3}
quick=${BENCH_QUICK:-0}
doc=$root/docs/performance.md

for tool in "$mkimage" "$veskar"; do
  [[ -x $tool ]] || { echo "bench: $tool is missing; build first" >&2; exit 1; }
done
if [[ ! -x /usr/bin/time ]]; then
  echo "bench: /usr/bin/time is missing (Debian package \"time\")" >&2
  exit 1
fi

rm -rf "$work"
mkdir -p "$work"
cleanup() { [[ ${BENCH_KEEP:-0} == 1 ]] || rm -rf "$work"; }
trap cleanup EXIT

# The sizes: MiB of files in the realistic tree and in the scaling series.
if [[ $quick == 1 ]]; then
  real_mib=8
  series=(2 4 8 16)
  adversarial_count=2000
  cchunk_blocks=16
else
  real_mib=64
  series=(8 16 32 64 128)
  adversarial_count=0
  cchunk_blocks=512
fi

log() { echo "$*" >&2; }
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
mib() { awk -v b="$1" 'BEGIN {printf "%.1f", b / 1048576}'; }
now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", b - a}'; }

# The wall time /usr/bin/time -v wrote to $1, in seconds.
wall_of() {
  awk -F': ' '/Elapsed \(wall clock\)/ {
    n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$1"
}

# Runs veskar on an image into a fresh folder, $runs times; sets wall
# (median seconds, from /usr/bin/time -v) and rss (largest peak RSS, KiB).
# With a limit (seconds), a job that runs longer is stopped: wall is then
# ">limit" and the job counts as failed.
extract() {
  local image=$1 out=$2 limit=${3:-0}
  local walls=() peak=0 status
  for ((r = 0; r < runs; r++)); do
    rm -rf "$out"
    sync
    local cmd=("$veskar" -q -o "$out" "$image")
    ((limit > 0)) && cmd=(timeout "$limit" "${cmd[@]}")
    status=0
    /usr/bin/time -v -o "$work/time.txt" "${cmd[@]}" > /dev/null 2> "$work/stderr.txt" || status=$?
    if ((status != 0)); then
      wall=">$limit"
      rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
      [[ $status == 124 ]] || { log "veskar failed on $image:"; cat "$work/stderr.txt" >&2; }
      return 1
    fi
    walls+=("$(wall_of "$work/time.txt")")
    local kb
    kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
    ((kb > peak)) && peak=$kb
    ((r + 1 < runs)) && rm -rf "$out"
  done
  wall=$(median "${walls[@]}")
  rss=$peak
}

# Lists what veskar would write below $2 for the image $1 (--list), $runs
# times, into $work/list.txt; sets list_wall (median seconds).
list_files() {
  local image=$1 out=$2 walls=()
  for ((r = 0; r < runs; r++)); do
    if ! /usr/bin/time -v -o "$work/time.txt" "$veskar" -q --list -o "$out" "$image" \
      > "$work/list.txt" 2> "$work/stderr.txt"; then
      log "veskar --list failed on $image:"
      cat "$work/stderr.txt" >&2
      return 1
    fi
    walls+=("$(wall_of "$work/time.txt")")
  done
  list_wall=$(median "${walls[@]}")
}

# The listing $2 against the manifest $1: the same paths and sizes.
verify_list() {
  if cmp -s <(awk -F'\t' '{print $2 "\t" $1}' "$1" | LC_ALL=C sort) <(LC_ALL=C sort "$2"); then
    echo yes
  else
    echo NO
  fi
}

# The extraction below $2 against the manifest $1: files and their bytes.
verify() {
  if "$mkimage" --manifest-of "$2" | cmp -s - "$1"; then
    echo yes
  else
    echo NO
  fi
}

# A realistic image of about $1 MiB: a tree of 5/8 as many MiB of files (78
# files and 5 declared folders per MiB of image, sizes from 100 bytes to
# 2 MiB), stored with the usual noise (older versions, stale copies, spare
# blocks...), which takes the rest.
make_real() {
  local size=$1 name=real$1
  "$mkimage" --random-tree "$work/$name.tree" --seed "$size" --files $((size * 5000 / 64)) \
    --folders $((size * 5)) --bytes "$((size * 5 / 8))MiB" --min-size 100 --max-size 2MiB
  "$mkimage" --seed "$size" --noise 1 --stats "$work/$name.tree" "$work/$name.smg" \
    --manifest "$work/$name.manifest" 2> "$work/$name.stats"
}

pass() { awk -v v="$1" -v bar="$2" 'BEGIN {print (v <= bar ? "pass" : "FAIL")}'; }
results=()
row() { results+=("$(printf '| %s | %s | %s | %s |' "$@")"); printf '  %-52s %-12s %-34s %s\n' "$@"; }

log "Building the realistic ${real_mib} MiB tree and image..."
make_real "$real_mib"
real_image=$work/real$real_mib.smg
real_bytes=$(stat -c %s "$real_image")
real_files=$(wc -l < "$work/real$real_mib.manifest")

log "Timing the I/O floor and the extraction ($runs runs each)..."
cat "$real_image" > /dev/null  # the same warm page cache for every figure
floors=()
for ((r = 0; r < runs; r++)); do
  rm -rf "$work/copy"
  # What the run before left to write back is not this run's work.
  sync
  t0=$(now)
  cat "$real_image" > /dev/null
  t1=$(now)
  cp -r "$work/real$real_mib.tree" "$work/copy"
  t2=$(now)
  floors+=("$(elapsed "$t0" "$t2")")
  read_time=$(elapsed "$t0" "$t1")
  copy_time=$(elapsed "$t1" "$t2")
done
rm -rf "$work/copy"
floor=$(median "${floors[@]}")
extract "$real_image" "$work/out"
real_wall=$wall
real_rss=$rss
real_ok=$(verify "$work/real$real_mib.manifest" "$work/out")
rm -rf "$work/out"
list_files "$real_image" "$work/out"
list_ok=$(verify_list "$work/real$real_mib.manifest" "$work/list.txt")

if [[ ${BENCH_PERF:-0} == 1 ]] && command -v perf > /dev/null; then
  # Time spent in each of the program's functions and what they call.
  perf record --call-graph dwarf,16384 -F 500 -o "$work/perf.data" \
    "$veskar" -q -o "$work/out" "$real_image" > /dev/null 2>&1 || true
  perf report -i "$work/perf.data" --children --sort symbol --stdio -g none \
    --percent-limit 2 2> /dev/null | grep -E '^ +[0-9].*(veskar::|std::vector)' |
    sed -E -e 's/ +- +- *$//' -e 's/ +$//' -e 's/\[abi:cxx11\]//' |
    awk '{ key = substr($0, index($0, "]") + 2); if (!seen[key]++) print }' |
    head -25 > "$work/perf.txt" || true
  rm -rf "$work/out"
fi

floor_bar=$(awk -v f="$floor" 'BEGIN {printf "%.3f", 1.5 * f}')
rss_bar=$(awk -v b="$real_bytes" 'BEGIN {printf "%.0f", (1.25 * b + 32 * 1048576) / 1024}')
echo
echo "Realistic image: $(mib "$real_bytes") MiB, $real_files files, extraction correct: $real_ok"
row "figure" "measured" "bar" "result"
row "extraction wall time" "${real_wall} s" "<= 1.5 x I/O floor = ${floor_bar} s" \
  "$(pass "$real_wall" "$floor_bar")"
row "I/O floor: read image + cp -r of the tree" "${floor} s" \
  "(read ${read_time} s, copy ${copy_time} s)" ""
list_bar=$(awk -v w="$real_wall" 'BEGIN {printf "%.3f", 0.35 * w}')
list_verdict=$(pass "$list_wall" "$list_bar")
[[ $list_ok == yes ]] || list_verdict="$list_verdict, listing WRONG"
row "--list wall time" "${list_wall} s" "<= 0.35 x extraction = ${list_bar} s" "$list_verdict"
row "peak RSS" "$(mib $((real_rss * 1024))) MiB" \
  "<= 1.25 x image + 32 MiB = $(mib $((rss_bar * 1024))) MiB" "$(pass "$real_rss" "$rss_bar")"
real_results=("${results[@]}")

echo
echo "Scaling series (median of $runs runs):"
results=()
row "image" "wall time" "peak RSS" "correct"
declare -A series_wall
for size in "${series[@]}"; do
  if [[ $size == "$real_mib" ]]; then
    series_wall[$size]=$real_wall
    row "$(mib "$real_bytes") MiB ($real_files files)" "${real_wall} s" \
      "$(mib $((real_rss * 1024))) MiB" "$real_ok"
    continue
  fi
  make_real "$size"
  extract "$work/real$size.smg" "$work/out"
  series_wall[$size]=$wall
  ok=$(verify "$work/real$size.manifest" "$work/out")
  row "$(mib "$(stat -c %s "$work/real$size.smg")") MiB ($(wc -l < "$work/real$size.manifest") files)" \
    "${wall} s" "$(mib $((rss * 1024))) MiB" "$ok"
  rm -rf "$work/out" "$work/real$size.tree" "$work/real$size.smg"
done
last=${series[-1]}
before=${series[-2]}
ratio=$(awk -v a="${series_wall[$last]}" -v b="${series_wall[$before]}" \
  'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}')
row "time(${last} MiB) / time(${before} MiB)" "$ratio" "<= 2.2" "$(pass "$ratio" 2.2)"
series_results=("${results[@]}")

echo
adversarial_bar=$(awk -v w="$real_wall" 'BEGIN {printf "%.2f", 10 * w}')
limit=$(awk -v w="$real_wall" 'BEGIN {l = int(30 * w) + 1; print (l < 60 ? 60 : l)}')
echo "Adversarial images (bar: <= 10 x realistic = ${adversarial_bar} s; stopped after ${limit} s):"
results=()
row "image" "wall time" "bar" "result"
for kind in header-names map-table shared-map shared-names folders versions mapped-versions c-chunks; do
  count=$adversarial_count
  [[ $kind == c-chunks ]] && count=$cchunk_blocks
  "$mkimage" --adversarial "$kind" --count "$count" --stats "$work/$kind.smg" \
    --manifest "$work/$kind.manifest" 2> "$work/$kind.txt"
  what="$kind: $(head -1 "$work/$kind.txt"), $(mib "$(stat -c %s "$work/$kind.smg")") MiB"
  saved_runs=$runs
  runs=1
  if extract "$work/$kind.smg" "$work/out" "$limit"; then
    ok=$(verify "$work/$kind.manifest" "$work/out")
    verdict=$(pass "$wall" "$adversarial_bar")
    [[ $ok == yes ]] || verdict="$verdict, extraction WRONG"
    row "$what" "${wall} s" "<= ${adversarial_bar} s" "$verdict"
  else
    row "$what" "${wall} s" "<= ${adversarial_bar} s" "FAIL"
  fi
  runs=$saved_runs
  rm -rf "$work/out" "$work/$kind.smg"
done
adversarial_results=("${results[@]}")

micro_out=""
if [[ -x $micro && $quick != 1 ]]; then
  echo
  echo "Growth of single jobs (veskar_bench):"
  VESKAR_BENCH_DIR=$work "$micro" --benchmark_min_time=0.05 2>&1 | tee "$work/micro.txt" |
    grep -E 'BigO|RMS|^Realistic|^Adversarial|^LoadImage' || true
  micro_out=$(cat "$work/micro.txt")
fi

if [[ $quick == 1 ]]; then
  echo
  echo "(quick run: $doc not written)"
  exit 0
fi

cpu=$(lscpu 2> /dev/null | awk -F': +' '/Model name/ {print $2; exit}')
fs_type=$(df -T "$work" | awk 'NR == 2 {print $2}')
{
  echo "# Performance"
  echo
  echo "Written by \`make bench\` (bench/run.sh) on $(date -u '+%Y-%m-%d %H:%M UTC')."
  echo
  echo "## Machine"
  echo
  echo "- CPU: ${cpu:-unknown}, $(nproc) cores; memory: $(free -g | awk '/Mem:/ {print $2}') GiB"
  echo "- Disk: $fs_type file system of \`$work\` (images, copies and extractions all on it)"
  echo "- Kernel: $(uname -sr); compiler: $(c++ --version | head -1)"
  echo "- Build: $(grep -m1 CMAKE_BUILD_TYPE "$build/CMakeCache.txt" | cut -d= -f2) in \`$build\`;" \
    "source $(git -C "$root" rev-parse --short HEAD 2> /dev/null || echo unknown)$(
      git -C "$root" diff --quiet 2> /dev/null || echo ' with local changes')"
  echo "- Load average when the run ended: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo
  echo "## Commands"
  echo
  echo '```'
  echo "make bench    # = bench/run.sh $build"
  echo "veskar-mkimage --random-tree T --seed $real_mib --files $((real_mib * 5000 / 64))" \
    "--folders $((real_mib * 5)) --bytes $((real_mib * 5 / 8))MiB --min-size 100 --max-size 2MiB"
  echo "veskar-mkimage --seed $real_mib --noise 1 T real.smg --manifest real.manifest"
  echo "/usr/bin/time -v veskar -q -o OUT real.smg            # $runs runs, median wall time"
  echo "/usr/bin/time -v veskar -q --list -o OUT real.smg     # $runs runs, median; paths and sizes checked"
  echo "cat real.smg > /dev/null; cp -r T COPY                # the I/O floor, $runs runs, median"
  echo "veskar-mkimage --manifest-of OUT | cmp - real.manifest  # the extraction is checked"
  echo "veskar-mkimage --adversarial KIND --count N img.smg --manifest img.manifest"
  echo '```'
  echo
  echo "Every figure is taken with a warm page cache (the image is read once before), and"
  echo "each timed run starts after a \`sync\`, so that no run pays for writing back the last one's output."
  echo
  echo "## Realistic image"
  echo
  echo "$(mib "$real_bytes") MiB image, $real_files files; extraction correct: $real_ok. What it holds besides the files:"
  echo
  echo '```'
  cat "$work/real$real_mib.stats"
  echo '```'
  echo
  echo "| figure | measured | bar | result |"
  echo "|---|---|---|---|"
  printf '%s\n' "${real_results[@]:1}"
  echo
  echo "## Scaling"
  echo
  echo "| image | wall time | peak RSS | correct |"
  echo "|---|---|---|---|"
  printf '%s\n' "${series_results[@]:1}"
  echo
  echo "## Adversarial images"
  echo
  echo "Bar: at most 10 x the realistic image's time of this run. A job still running after" \
    "$limit s was stopped."
  echo
  echo "| image | wall time | bar | result |"
  echo "|---|---|---|---|"
  printf '%s\n' "${adversarial_results[@]:1}"
  if [[ -n $micro_out ]]; then
    echo
    echo "## Growth of single jobs"
    echo
    echo "veskar_bench: one job on each stress image at growing sizes; BigO is the fitted growth."
    echo "LoadImage: a 64 MiB image in the page cache brought into memory, one byte of every 4 KiB"
    echo "page read: mapped, read into small pages (new[]), read by the file layer into huge pages."
    echo
    echo '```'
    echo "$micro_out" | grep -vE '^\*\*\*|^Run on|^CPU Caches|^  L[0-9]|^Load Average|^-+$' || true
    echo '```'
  fi
  if [[ -s $work/perf.txt ]]; then
    echo
    echo "## Where the realistic job spends its time (perf)"
    echo
    echo "Share of the samples in each function with what it calls (first column) and alone."
    echo
    echo '```'
    cat "$work/perf.txt"
    echo '```'
  fi
} > "$doc"
echo
echo "Written: $doc"
