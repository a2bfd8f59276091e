#!/usr/bin/env bash
# Builds the benchmarks and runs them, then prints one table of the results.
#
#   bash scripts/bench.sh                  every row (about ten minutes)
#   bash scripts/bench.sh --no-logger      without the logger download (about three minutes less)
#   bash scripts/bench.sh --rows LIST      only these rows, LIST from: readloc, upload, prog,
#                                          ticks, logger, startup, polling, plot,
#                                          profile (comma-separated)
#   bash scripts/bench.sh --latency 1,4,16 ReadLoc with no adapter and behind a USB adapter
#                                          whose latency timer is 1, 4 and 16 ms
#   --models LIST   the emulated models of the polling tick rows (default: all)
#   --seconds N     how long the desktop program polls (default 30)
#
# Every line row runs against orvant-sim --timing (2400 baud) on a pseudo-terminal
# and gives the time as a ratio to what the line itself allows, with the
# client's CPU time as a percentage of the wall time. BUILD_DIR (default build)
# and CMAKE_ARGS work as for scripts/test.sh; the benchmarks' own output goes
# to BUILD_DIR/bench/bench.log.
set -euo pipefail
cd "$(dirname "$0")/.."

rows=readloc,upload,prog,ticks,logger,startup,polling,plot,profile
latency=""
models="axilon bexilon dexilon cyrilon gorvane gorvane-early quorin-qdx echilon unknown"
seconds=30
while [ $# -gt 0 ]; do
  case "$1" in
    --no-logger) rows=${rows//,logger/} ;;
    --rows) rows=${2:?--rows needs a list}; shift ;;
    --rows=*) rows=${1#--rows=} ;;
    --latency) latency=${2:?--latency needs a list of milliseconds}; shift ;;
    --latency=*) latency=${1#--latency=} ;;
    --models) models=${2:?--models needs a list}; models=${models//,/ }; shift ;;
    --seconds) seconds=${2:?--seconds needs a number}; shift ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "bench.sh: unexpected argument '$1' (see bench.sh --help)" >&2; exit 2 ;;
  esac
  shift
done

bash scripts/setup.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j2 --target benchmarks >/dev/null
bin=$build/bench
log=$bin/bench.log
results=$(mktemp)
trap 'rm -f "$results"' EXIT
: >"$log"

# Runs one benchmark: its output goes to the log, its result line to the table.
# A benchmark that ends without one gets a row saying so.
run() {
  local name=$1; shift
  echo "running: $name" >&2
  echo "=== $name: $*" >>"$log"
  local out
  out=$("$@" 2>&1) || true
  printf '%s\n' "$out" >>"$log"
  if grep -q '^result|' <<<"$out"; then
    grep '^result|' <<<"$out" >>"$results"
  else
    echo "result|$name|did not run (see $log)||||FAILED RUN" >>"$results"
  fi
}

has() { [[ ",$rows," == *",$1,"* ]]; }

if [ -n "$latency" ]; then
  run "ReadLoc, no adapter" "$bin/link_bench" 100
  for ms in ${latency//,/ }; do
    run "ReadLoc, adapter latency $ms ms" "$bin/link_bench" 100 --latency "$ms"
  done
else
  has readloc && run "ReadLoc" "$bin/link_bench" 100
  has upload && run "Upload of 4 KB" "$bin/program_bench" upload
  has prog && run "Prog of 4 KB" "$bin/program_bench" prog
  if has ticks; then
    for model in $models; do
      run "Polling tick, $model" "$bin/tick_bench" "$model"
    done
  fi
  has logger && run "Logger download" "$bin/logger_bench" 32
  has startup && run "Desktop start-up" "$bin/window_bench" startup 5
  has polling && run "Desktop polling" "$bin/window_bench" polling "$seconds"
  has plot && run "Charts of a full logger" "$bin/plot_bench" 5
  has profile && run "Profile restore, 8 ports" "$bin/profile_bench" 2
fi

cores=$(nproc)
echo
echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') on $(uname -m), $cores cores; orvant-sim --timing at 2400 baud on a pseudo-terminal."
echo
echo "| benchmark | time | line limit | ratio (goal <= 1.05) | client CPU (goal < 1 %) | goals |"
echo "|---|---|---|---|---|---|"
awk -F'|' '{ for (i = 3; i <= 7; ++i) if ($i == "") $i = "-"; printf "| %s | %s | %s | %s | %s | %s |\n", $2, $3, $4, $5, $6, $7 }' "$results"
