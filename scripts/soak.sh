#!/usr/bin/env bash
# Soak: the desktop program, offscreen, polls an emulated detector on a timed
# pseudo-terminal whose line drops, corrupts, delays and misacknowledges bytes at
# random, for a set time. Reports whether it crashed, its resident memory at the
# start and the end (and every minute), and the polling ticks that failed and
# whether each run of failures recovered. Not part of the test suite.
#
#   bash scripts/soak.sh [--minutes N] [--model NAME] [--rate P]
#
# --minutes  how long to run (default 10)
# --model    the emulated model (default gorvane)
# --rate     the chance of each fault kind on each byte the device sends (default 0.0015)
set -euo pipefail
cd "$(dirname "$0")/.."

minutes=10
model=gorvane
rate=0.0015
while [ $# -gt 0 ]; do
  case "$1" in
    --minutes) minutes=$2; shift 2 ;;
    --model) model=$2; shift 2 ;;
    --rate) rate=$2; shift 2 ;;
    *) echo "soak.sh: unknown option '$1' (--minutes N, --model NAME, --rate P)" >&2; exit 2 ;;
  esac
done
[[ "$minutes" =~ ^[0-9]+$ && "$minutes" -gt 0 ]] || { echo "soak.sh: --minutes takes a whole number above 0" >&2; exit 2; }

bash scripts/setup.sh
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)" --target orvant orvant-sim >/dev/null

work=$(mktemp -d)
sim_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT

build/src/sim/orvant-sim --model "$model" --timing --link "$work/detector" \
  --fault "drop:any:p$rate,corrupt:any:p$rate,delay:any:p$rate,wrong-ack:p$rate" >"$work/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 50); do [ -e "$work/detector" ] && break; sleep 0.1; done
[ -e "$work/detector" ] || { echo "soak.sh: the emulator did not start:"; cat "$work/sim.out"; exit 1; }

# Every caching box on, so each tick reads every live value the model has.
printf 'CP=1\r\nDC=2047\r\n' >"$work/orvant.cfg"
(cd "$work" && ORVANT_TICK_LOG="$work/ticks.log" QT_QPA_PLATFORM=offscreen \
  exec "$OLDPWD/build/src/app/orvant" --port "$work/detector" --config "$work/orvant.cfg" >"$work/app.out" 2>&1) &
app_pid=$!

rss() { awk '/^VmRSS/ {print $2}' "/proc/$app_pid/status" 2>/dev/null || echo "-"; }
sleep 10
rss_start=$(rss)
echo "soak: $model for $minutes min, fault rate $rate per byte and kind; resident memory at start ${rss_start} kB"
crashed=""
for m in $(seq "$minutes"); do
  for _ in $(seq 6); do
    if ! kill -0 "$app_pid" 2>/dev/null; then crashed=yes; break 2; fi
    sleep 10
  done
  echo "  minute $m: resident memory $(rss) kB, $(wc -l <"$work/ticks.log" 2>/dev/null || echo 0) ticks"
done
rss_end=$(rss)

status=0
if [ -n "$crashed" ]; then
  wait "$app_pid" && code=0 || code=$?
  echo "soak: the program ended on its own (exit status $code):"
  tail -20 "$work/app.out"
  status=1
fi
app_pid_done=$app_pid
kill "$app_pid_done" 2>/dev/null || true
app_pid=""

# A tick is good when it left the program "Running" (or "busy" with requests
# queued); a run of failed ticks has recovered when a good tick follows it.
awk -v start="$rss_start" -v end="$rss_end" '
  { state = substr($0, index($0, " ") + 1) }
  state == "Running" || state == "busy" {
    good++
    if (streak > 0) { recovered++; if (streak > longest) longest = streak }
    streak = 0; next
  }
  { failed++; if (streak == 0) episodes++; streak++ }
  END {
    if (streak > longest) longest = streak
    printf "soak: %d ticks: %d good, %d failed in %d runs of failures, %d recovered", good + failed, good, failed, episodes, recovered
    if (streak > 0) printf " (the last still failing at the end)"
    printf ", longest run %d\n", longest
    printf "soak: resident memory %s kB at the start, %s kB at the end\n", start, end
  }' "$work/ticks.log"
[ "$status" -eq 0 ] && echo "soak: no crash"
exit "$status"
