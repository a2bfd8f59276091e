#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each of them for a bounded time over a
# copy of its seed corpus. Fails on any crash, failed check, hang, excess of
# memory or sanitizer report; the inputs that caused them are kept in the build
# folder. The seed corpus in the source tree is never written to.
#
#   bash scripts/fuzz.sh [--seconds N]
#
# --seconds N runs every target N seconds (default: about 30 s for all of
# them). FUZZ_BUILD_DIR (default build-fuzz) is where the fuzz build, the corpus
# copies, the logs and the crash files go.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=""
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=${2:-}; shift 2 || { echo "fuzz: --seconds needs a number" >&2; exit 2; } ;;
    --seconds=*) seconds=${1#--seconds=}; shift ;;
    -h|--help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "fuzz: unknown option '$1' (try --help)" >&2; exit 2 ;;
  esac
done
if [ -n "$seconds" ] && ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "fuzz: --seconds needs a whole number of seconds above 0, not '$seconds'" >&2
  exit 2
fi

# clang and its libFuzzer and sanitizer runtimes, besides what the build needs.
bash scripts/setup.sh clang libclang-rt-14-dev

build=${FUZZ_BUILD_DIR:-build-fuzz}
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DORVANT_FUZZ=ON -DORVANT_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target fuzz_all -j"$(nproc)"

mapfile -t targets < <(sed -n 's/^orvant_fuzz_target(\([a-z0-9_]*\).*/\1/p' fuzz/CMakeLists.txt)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets found in fuzz/CMakeLists.txt" >&2
  exit 1
fi
if [ -z "$seconds" ]; then
  seconds=$(( (30 + ${#targets[@]} - 1) / ${#targets[@]} ))
fi

# An input that takes 10 s or 2 GB is a fault of its own. AddressSanitizer's
# default quarantine of freed memory alone grows a long run past 1 GB; a
# smaller one still catches a use after free at once. Options given in the
# environment come last and win.
export ASAN_OPTIONS="quarantine_size_mb=64${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
total_runs=0
total_crashes=0
failed=0
for t in "${targets[@]}"; do
  work="$build/fuzz-run/$t"
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/artifacts"
  cp -R "fuzz/corpus/$t/." "$work/corpus/"
  rc=0
  "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/" "$work/corpus" >"$work/log" 2>&1 || rc=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "$work/log" | tail -n 1)
  runs=${runs:-0}
  crashes=$(find "$work/artifacts" -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' -o -name 'leak-*' \) | wc -l)
  reported=0
  grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|runtime error:|check failed:' "$work/log" && reported=1
  if [ "$rc" -ne 0 ] || [ "$crashes" -gt 0 ] || [ "$reported" -ne 0 ]; then
    [ "$crashes" -gt 0 ] || crashes=1
    failed=1
    echo "fuzz_$t: $runs executions in ${seconds} s, FAILED (exit $rc); log $work/log"
    grep -E 'ERROR:|runtime error:|check failed:|SUMMARY:' "$work/log" | head -n 5 | sed 's/^/    /'
    find "$work/artifacts" -type f | sed 's/^/    input: /'
  else
    echo "fuzz_$t: $runs executions in ${seconds} s, ok"
  fi
  total_runs=$((total_runs + runs))
  total_crashes=$((total_crashes + crashes))
done
echo "fuzz: ${#targets[@]} targets, $total_runs executions, $total_crashes crashes"
exit "$failed"
