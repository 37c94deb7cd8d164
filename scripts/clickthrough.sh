#!/usr/bin/env bash
# Clicks through the welcome and sign-in screens as a new user would: under a real X server (Xvfb),
# with xdotool, at 1280x960 and at 360x640. Against the loopback server it signs in by e-mail (a
# wrong password first), signs up with a mailed code, resets a password, signs in by QR code
# approved from a second request, and freezes the server (SIGSTOP) in the middle of the sign-up,
# where the code request must fail at the HTTP time limit. A PNG of every step lands in OUT; the
# run fails when a step does not reach the server, a failure comes late or the client dies.
#
#   scripts/clickthrough.sh [BUILD_DIR]      (default build; PNGs in BUILD_DIR/clickthrough)
#   SIZES=360x640 scripts/clickthrough.sh    (one size only)
#
# Needs Xvfb, xdotool, xwd and curl (scripts/install-deps.sh installs them).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-$ROOT/build}" && pwd)
OUT=${OUT:-$BUILD/clickthrough}
for tool in Xvfb xdotool xwd python3 curl; do
  command -v "$tool" >/dev/null || { echo "clickthrough: $tool is missing (scripts/install-deps.sh)" >&2; exit 2; }
done
[ -x "$BUILD/vopa" ] && [ -x "$BUILD/vopa_testserver" ] || { echo "clickthrough: build vopa and vopa_testserver first" >&2; exit 2; }
mkdir -p "$OUT"
WORK=$(mktemp -d)
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() { echo "clickthrough: FAIL: $*" >&2; exit 1; }
step() { echo "clickthrough: $*"; }

# Ports of our own, so that runs beside a local server or another run do not meet.
BASE=$((30000 + ($$ % 3000) * 3))
API=$BASE SIG=$((BASE + 1)) CALL=$((BASE + 2))

start_server() {
  "$BUILD/vopa_testserver" --api-port "$API" --signal-port "$SIG" --call-port "$CALL" >"$WORK/server.log" 2>&1 &
  SERVER=$!
  PIDS+=("$SERVER")
  for _ in $(seq 100); do grep -q '^api=' "$WORK/server.log" && break; sleep 0.1; done
  CA=$(sed -n 's/^api=.* ca=//p' "$WORK/server.log" | head -n1)
  [ -n "$CA" ] || fail "the loopback server did not start"
}

# Waits until the server log has gained a line matching $1 since mark (at most $2 s, default 15).
mark() { MARK=$(wc -l <"$WORK/server.log"); }
wait_server() {
  local pattern=$1 limit=${2:-15}
  for _ in $(seq $((limit * 10))); do
    tail -n +"$((MARK + 1))" "$WORK/server.log" | grep -q -- "$pattern" && return 0
    sleep 0.1
  done
  fail "the server saw no '$pattern' within ${limit}s"
}

start_display() {
  local n
  for n in $(seq 90 140); do [ -e "/tmp/.X$n-lock" ] || break; done
  Xvfb ":$n" -screen 0 "${WIDTH}x${HEIGHT}x24" -nolisten tcp >/dev/null 2>&1 &
  PIDS+=("$!")
  export DISPLAY=":$n"
  for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && return 0; sleep 0.1; done
  fail "Xvfb did not start"
}

# A client of its own data folders (named $1), so that each flow starts as a first launch.
start_client() {
  local home="$WORK/client-$WIDTH-$1"
  CLIENT_LOG="$home.log"
  mkdir -p "$home"
  env -u QT_QPA_PLATFORM QT_QPA_PLATFORM=xcb XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
    XDG_CACHE_HOME="$home/cache" VOPA_API_HOST=127.0.0.1 VOPA_API_PORT="$API" VOPA_SIGNAL_PORT="$SIG" \
    VOPA_CALL_PORT="$CALL" VOPA_CA_FILE="$CA" ASAN_OPTIONS=detect_leaks=0 "$BUILD/vopa" >"$CLIENT_LOG" 2>&1 &
  CLIENT=$!
  PIDS+=("$CLIENT")
  WID=$(timeout 30 xdotool search --sync --onlyvisible --pid "$CLIENT" --name '보파' | head -n1)
  [ -n "$WID" ] || { tail -n 30 "$CLIENT_LOG" >&2; fail "no client window"; }
  xdotool windowmove "$WID" 0 0 windowsize "$WID" "$WIDTH" "$HEIGHT"
  sleep 1.5
  BASE_WINDOWS=$(windows)
}
stop_client() { kill "$CLIENT" 2>/dev/null || true; wait "$CLIENT" 2>/dev/null || true; }

alive() { kill -0 "$CLIENT" 2>/dev/null || { tail -n 30 "$CLIENT_LOG" >&2; fail "the client is gone"; }; }

shot() {
  alive
  sleep "${2:-0.6}"
  xwd -root -silent >"$WORK/shot.xwd"
  python3 "$ROOT/scripts/xwd2png.py" "$WORK/shot.xwd" "$OUT/${WIDTH}x${HEIGHT}_$1.png"
  step "  shot ${WIDTH}x${HEIGHT}_$1.png"
}

# Clicks at a point given in per-mille of the window (so one table serves both sizes) or in pixels.
# Not `mousemove --sync`: when the pointer already stands there it polls for a move that never
# comes and gives up only after some 15 s, which once passed for a slow client.
click_at() {
  xdotool mousemove "$1" "$2"
  for _ in $(seq 20); do
    [ "$(xdotool getmouselocation | cut -d' ' -f1-2)" = "x:$1 y:$2" ] && break
    sleep 0.05
  done
  xdotool click 1
  sleep 0.4
}
type_text() { xdotool type --delay 20 -- "$1"; }
key() { xdotool key "$@"; sleep 0.3; }
# The client's visible windows: the main window, plus one for each dialog.
windows() { xdotool search --onlyvisible --pid "$CLIENT" --name '' 2>/dev/null | wc -l; }
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
# Waits for a dialog (at most $1 s, default 10); DIALOG_AFTER is the wall-clock wait in ms.
wait_dialog() {
  local limit=${1:-10} start
  start=$(now_ms)
  until [ "$(windows)" -gt "$BASE_WINDOWS" ]; do
    [ $(($(now_ms) - start)) -lt $((limit * 1000)) ] || fail "no dialog within ${limit}s"
    sleep 0.1
  done
  DIALOG_AFTER=$(($(now_ms) - start))
}
close_dialog() { key Return; sleep 0.3; [ "$(windows)" -le "$BASE_WINDOWS" ] || fail "the dialog did not close"; }

# shellcheck source=scripts/clickthrough_steps.sh
. "$ROOT/scripts/clickthrough_steps.sh"

for size in ${SIZES:-1280x960 360x640}; do
  WIDTH=${size%x*} HEIGHT=${size#*x}
  step "== $size"
  start_server
  start_display
  run_steps
  kill "$SERVER" 2>/dev/null || true
  wait "$SERVER" 2>/dev/null || true
done
step "green; PNGs in $OUT"
