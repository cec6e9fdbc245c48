#!/usr/bin/env bash
# Start to first frame of the real terminal, phase by phase, and exit after SIGTERM.
#   bench/startup_phases.sh [empty|charts20] [runs] [offline]
# "offline" also presses "Continue offline (read-only)" on the sign-in screen (xdotool) and logs
# how long the first terminal frame, with every restored window, took.
# Runs the built binary (build/ or $KORVANE_BUILD_DIR) on $DISPLAY (an Xvfb screen) over a
# fresh home (one per program), pointed at the market double on 127.0.0.1. One unmeasured run first bakes the font
# atlas into the home's cache, as any start after the first finds it; "charts20" puts the 20-chart
# state of bench_state_snapshot in place before every run. Prints the median of each phase.
# KORVANE_BINS="a b": several builds of the terminal, their runs taken in turn, each round led by the next one and every
# other round in the reverse order (peers in one run); their figures are also given by place in the round.
# The bare SDL2 + OpenGL program (bench_bare_sdl_gl, or $KORVANE_PEER; "none" leaves it out) runs
# in turn with them as the peer: start to first frame on screen (wall time from the launch to the
# "first frame shown" line, which both programs log after their first buffer swap) and exit
# after SIGTERM are also given as ratios to it.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${KORVANE_BUILD_DIR:-$ROOT/build}"
MODE="${1:-empty}"
RUNS="${2:-5}"
OFFLINE="${3:-}"
read -r -a BINS <<<"${KORVANE_BINS:-$BUILD/korvane-app/korvane}"
PEER="${KORVANE_PEER:-$BUILD/bench/bench_bare_sdl_gl}"
PEER_INDEX=""
if [ "$PEER" != none ] && [ -x "$PEER" ]; then
  PEER_INDEX=${#BINS[@]}
  BINS+=("$PEER")
fi
[ -n "${DISPLAY:-}" ] || { echo "DISPLAY is not set (start an Xvfb screen)" >&2; exit 2; }

WORK="$(mktemp -d)"
DOUBLE_PID=""
cleanup() {
  [ -n "$DOUBLE_PID" ] && kill "$DOUBLE_PID" 2>/dev/null && wait "$DOUBLE_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

# The double serves from a core of its own (the last; KORVANE_DOUBLE_CPUS), and the timed programs
# run on the others (KORVANE_RUN_CPUS): the terminal takes compressed answers, and the double's
# encoding of the history must not be counted as the terminal's start or exit.
NCPU=$(nproc)
DOUBLE_CPUS="${KORVANE_DOUBLE_CPUS:-$((NCPU - 1))}"
RUN_CPUS="${KORVANE_RUN_CPUS:-0-$((NCPU > 1 ? NCPU - 2 : 0))}"
PIN_DOUBLE=(taskset -c "$DOUBLE_CPUS")
PIN_RUN=(taskset -c "$RUN_CPUS")
if [ "$NCPU" -lt 2 ] || ! command -v taskset >/dev/null; then
  PIN_DOUBLE=()
  PIN_RUN=()
fi
"${PIN_DOUBLE[@]}" "$BUILD/testing/korvane_relay_double" >"$WORK/double.env" &
DOUBLE_PID=$!
for _ in $(seq 50); do [ -s "$WORK/double.env" ] && break; sleep 0.1; done

HOME_DIR="$WORK/home"
DATA="$HOME_DIR/config/korvane"
mkdir -p "$DATA"
if [ "$MODE" = charts20 ]; then
  "$BUILD/bench/bench_state_snapshot" --write-state="$WORK/state"
fi

# A read on this never-written pipe waits out its time-out: a pause without a process.
exec {PAUSE_FD}<> <(:)
first_frame_shown() {
  local line
  while IFS= read -r line; do [[ $line == *"first frame shown"* ]] && return 0; done <"$1"
  return 1
}

# One start of $2: waits for the first frame, sends SIGTERM, waits for the exit; the log goes to $1.
# $3 "peer": the bare program (no state, no sign-in to press).
one_run() {
  local log="$1" bin="$2" kind="${3:-}"
  # A home for each program: builds whose font caches differ would otherwise bake over each other's.
  local HOME_DIR="$WORK/home${bin//\//_}"
  local DATA="$HOME_DIR/config/korvane"
  mkdir -p "$DATA"
  if [ "$MODE" = charts20 ]; then cp "$WORK/state/app_state.json" "$DATA/app_state.json"; fi
  local env_args=()
  while IFS= read -r line; do [ -n "$line" ] && env_args+=("$line"); done <"$WORK/double.env"
  local launched=${EPOCHREALTIME/./}
  "${PIN_RUN[@]}" env -i PATH="$PATH" DISPLAY="$DISPLAY" HOME="$HOME_DIR" XDG_CONFIG_HOME="$HOME_DIR/config" \
    XDG_DATA_HOME="$HOME_DIR/data" XDG_CACHE_HOME="$HOME_DIR/cache" KORVANE_NO_KEYRING=1 \
    LIBGL_ALWAYS_SOFTWARE=1 SPDLOG_LEVEL=info "${env_args[@]}" "$bin" >"$log" 2>&1 &
  local pid=$!
  # Both programs log "first frame shown" once their first frame is on screen (the terminal
  # also logs when it was drawn). One wait for that line, in shell builtins only: a poll that
  # started processes would take CPU from the program it times, and more the longer it runs.
  local seen=""
  for _ in $(seq 6000); do
    if first_frame_shown "$log"; then
      seen=$((${EPOCHREALTIME/./} - launched))
      break
    fi
    kill -0 "$pid" 2>/dev/null || break
    read -r -t 0.002 -u "$PAUSE_FD" || true
  done
  [ -n "$seen" ] || seen=$((${EPOCHREALTIME/./} - launched))
  if [ "$OFFLINE" = offline ] && [ "$kind" != peer ]; then
    sleep 0.3
    local win
    win="$(xdotool search --onlyvisible --name '^Korvane Terminal$' 2>/dev/null | head -1)"
    if [ -n "$win" ]; then
      eval "$(xdotool getwindowgeometry --shell "$win")"
      # The button sits centred 24 px below the sign-in card (as the smoke test finds it).
      local top card_top
      if [ "$HEIGHT" -ge 592 ]; then
        top=$(((HEIGHT - 372 - 120) / 2)); [ "$top" -lt 24 ] && top=24
        card_top=$(awk -v t="$top" 'BEGIN { printf "%d", t + 56 + 14 + 20 + 4 + 9.5 + 28 }')
      else
        top=$(((HEIGHT - 372 - 40) / 2)); [ "$top" -lt 24 ] && top=24
        card_top=$top
      fi
      xdotool mousemove $((X + WIDTH / 2)) $((Y + card_top + 372 + 24)) 2>/dev/null
      sleep 0.3
      xdotool click 1 2>/dev/null
      for _ in $(seq 300); do
        grep -q "first terminal frame drawn" "$log" 2>/dev/null && break
        sleep 0.02
      done
    fi
  fi
  sleep 0.3
  local t0=${EPOCHREALTIME/./}
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "exit after SIGTERM at $(((${EPOCHREALTIME/./} - t0) / 1000)) ms" >>"$log"
  echo "start to first frame (wall, from launch) at $((seen / 1000)) ms" >>"$log"
}

kind_of() { [ "$1" = "$PEER_INDEX" ] && echo peer || echo terminal; }
for b in "${!BINS[@]}"; do one_run "$WORK/warm.log" "${BINS[$b]}" "$(kind_of "$b")"; done
# Each round starts with the next program in turn (the first of a round runs measurably faster)
# and every other round takes them in the reverse order, so no build always runs right after
# another one (the one that follows runs measurably slower). Each run notes its place among the
# terminal builds of its round.
for i in $(seq "$RUNS"); do
  order=()
  for k in "${!BINS[@]}"; do order+=($(((k + i) % ${#BINS[@]}))); done
  if [ $((i % 2)) -eq 0 ]; then
    reversed=()
    for ((k = ${#order[@]} - 1; k >= 0; k--)); do reversed+=("${order[$k]}"); done
    order=("${reversed[@]}")
  fi
  place=0
  for b in "${order[@]}"; do
    one_run "$WORK/run$i.bin$b.log" "${BINS[$b]}" "$(kind_of "$b")"
    if [ "$(kind_of "$b")" = terminal ]; then
      place=$((place + 1))
      echo "$place" >"$WORK/place.run$i.bin$b"
    fi
  done
done

# Phase lines in order of the first run; the median over the runs of each.
for b in "${!BINS[@]}"; do
  [ "${#BINS[@]}" -gt 1 ] && echo "-- ${BINS[$b]}"
  cat "$WORK"/run*.bin$b.log | sed -n -E \
    -e 's/.*start-up: (.*) at ([0-9]+) ms.*/\1\t\2/p' \
    -e 's/.*(first frame drawn) ([0-9]+) ms after start.*/\1\t\2/p' \
    -e 's/.*(first terminal frame drawn) in ([0-9]+) ms.*/\1 (its own time)\t\2/p' \
    -e 's/^(exit after SIGTERM) at ([0-9]+) ms.*/\1\t\2/p' \
    -e 's/^(start to first frame \(wall, from launch\)) at ([0-9]+) ms.*/\1\t\2/p' |
    awk -F'\t' '
      !($1 in n) { order[++k] = $1 }
      { v[$1, ++n[$1]] = $2 }
      END {
        for (i = 1; i <= k; ++i) {
          p = order[i]; c = n[p]
          for (a = 1; a <= c; ++a) s[a] = v[p, a]
          for (a = 1; a <= c; ++a) for (b = a + 1; b <= c; ++b) if (s[b] < s[a]) { t = s[a]; s[a] = s[b]; s[b] = t }
          m = (c % 2) ? s[(c + 1) / 2] : (s[c / 2] + s[c / 2 + 1]) / 2
          line = ""
          for (a = 1; a <= c; ++a) line = line " " v[p, a]
          printf "%-42s median %6s ms   runs:%s\n", p, m, line
        }
      }'
done
# Each build's medians of the two wall-time phases over the peer's, from the same runs.
median_of() {
  sed -n -E "s/^$2 at ([0-9]+) ms.*/\1/p" "$WORK"/run*.bin$1.log | sort -n |
    awk '{ v[++n] = $1 } END { if (n) print (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2 }'
}
# With several terminal builds, each build's wall-time medians by its place in the rounds: a
# build's figures at each place, beside the others' at the same place.
TERMINALS=${#BINS[@]}
[ -n "$PEER_INDEX" ] && TERMINALS=$((TERMINALS - 1))
if [ "$TERMINALS" -gt 1 ]; then
  echo "-- by place among the terminal builds in a round (both orders)"
  for phase in "start to first frame \(wall, from launch\)" "exit after SIGTERM"; do
    for b in "${!BINS[@]}"; do
      [ "$b" = "$PEER_INDEX" ] && continue
      for place in $(seq "$TERMINALS"); do
        values=""
        for i in $(seq "$RUNS"); do
          [ "$(cat "$WORK/place.run$i.bin$b" 2>/dev/null)" = "$place" ] || continue
          values+=" $(sed -n -E "s/^$phase at ([0-9]+) ms.*/\1/p" "$WORK/run$i.bin$b.log")"
        done
        [ -n "${values// /}" ] || continue
        P="$phase" awk -v vals="$values" -v n="${BINS[$b]}" -v place="$place" 'BEGIN {
          p = ENVIRON["P"]; gsub(/\\/, "", p)
          c = split(vals, s, " ")
          for (a = 1; a <= c; ++a) for (q = a + 1; q <= c; ++q) if (s[q] + 0 < s[a] + 0) { t = s[a]; s[a] = s[q]; s[q] = t }
          m = (c % 2) ? s[(c + 1) / 2] : (s[c / 2] + s[c / 2 + 1]) / 2
          printf "%-42s place %d: median %6s ms   runs:%s   (%s)\n", p, place, m, vals, n
        }'
      done
    done
  done
fi
if [ -n "$PEER_INDEX" ]; then
  echo "-- ratios to the bare SDL2 + OpenGL peer (medians of the same runs; load: $(cut -d' ' -f1-3 /proc/loadavg))"
  for phase in "start to first frame \(wall, from launch\)" "exit after SIGTERM"; do
    peer=$(median_of "$PEER_INDEX" "$phase")
    for b in "${!BINS[@]}"; do
      [ "$b" = "$PEER_INDEX" ] && continue
      own=$(median_of "$b" "$phase")
      P="$phase" awk -v o="$own" -v q="$peer" -v n="${BINS[$b]}" \
        'BEGIN { p = ENVIRON["P"]; gsub(/\\/, "", p); printf "%-42s %6s ms / peer %6s ms = %.2fx   (%s)\n", p, o, q, (q > 0 ? o / q : 0), n }'
    done
  done
fi
if [ -n "${KORVANE_KEEP_STARTUP_LOGS:-}" ]; then cp "$WORK"/run*.log "$KORVANE_KEEP_STARTUP_LOGS"/; fi
