#!/usr/bin/env bash
# Builds and runs the client: against the loopback server with the demo school (default), or
# against a real service host (--server HOST). --screenshot FILE runs headless and saves the window.
# Against the loopback server the demo teacher is signed in on this run's cache unless --signed-out;
# --board signs in the demo teacher of the school whose board page reads the loopback school site;
# --board GROUP (3 goesw, 5 icems, 42, 51, 53 or 84 jne) the demo teacher of that school instead.
# --sketch-box BOX:RESPONSE:PAGE opens the sketch painter over that page of a response (demo: 9510:9610:1);
# --sign-box BOX opens the signature panel for the box's first signature item (demo: 9510).
# --fill-box BOX opens the box's pages with a fill-in control over every item (demo: 9550).
# --edit-box BOX (or new) opens the form editor with that box (or a new document) in a window over the main one.
# --edit-page BOX[:PAGE] opens the box at that page (the first by default) in the page frame as the
# editor lays it out: the document information panel above, page navigation below, undo and redo, the
# receiver panel behind the tab at the left, the page menu on a right click, items as editor frames
# (select, drag, resize, S for the rubber band, T to scale the selection, Esc, Ctrl+Z, Alt+1 to Alt+5
# for the built-in sample documents once the page has been tapped), the attribute editors of the page
# in the properties column at the right (demo: 9550, 9550:2; the demo school's forms over the drawn
# paper forms: 33400, 33401, 33402:3).
# --box-cards GROUP opens a window with the cards of the group's boxes (demo: 1001).
# --receiver-tree BOX opens the box's receiver trees (rooms, persons, response rings) beside the
# share trees that choose receivers (demo: 9720).
# --box-responses BOX opens the box's response checking screen (demo: 9730; 9731 has none done; 9720 the
# sender's own, 9594 a form with approval).
# --friend-picker panel|sheet opens the box screens' friend picker embedded or as a sheet.
# --form-view BOX opens the form-writing view of a form: fill in a copy and send it (demo: 9581, 9579,
# 33400 with an approval item over its drawn paper form).
# --debug builds and runs the sanitizer test configuration (build/) instead of Release (build-release/).
# --call USERCODE [video] calls that member of the signed-in user's group (a voice call unless
# "video"; demo: 2003) against the loopback call websocket.
set -euo pipefail
caller_dir=$PWD
cd "$(dirname "$0")"

server_host=""
screenshot=""
signed_out=0
board=0
board_group=""
open_room=()
drawing=()
call=()
debug=0
usage() { echo "usage: ./run.sh [--debug] [--server HOST] [--signed-out] [--board [GROUP]] [--screenshot FILE] [--open-room GROUP:ROOM] [--sketch-box BOX:RESPONSE:PAGE] [--sign-box BOX] [--fill-box BOX] [--edit-page BOX[:PAGE]] [--box-cards GROUP] [--receiver-tree BOX] [--box-responses BOX] [--friend-picker panel|sheet] [--form-view BOX] [--edit-box BOX|new] [--call USERCODE [video]]" >&2; exit 2; }
while [ $# -gt 0 ]; do
  case "$1" in
    --server) [ $# -ge 2 ] && [ -n "$2" ] || usage; server_host=$2; shift 2 ;;
    --signed-out) signed_out=1; shift ;;
    --debug) debug=1; shift ;;
    --board)
      board=1; shift
      if [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then board_group=$1; shift; fi ;;
    --open-room) [ $# -ge 2 ] && [ -n "$2" ] || usage; open_room=(--open-room "$2"); shift 2 ;;
    --sketch-box|--sign-box|--fill-box|--edit-page|--box-cards|--receiver-tree|--box-responses|--friend-picker|--form-view|--edit-box) [ $# -ge 2 ] && [ -n "$2" ] || usage; drawing+=("$1" "$2"); shift 2 ;;
    --call)
      [ $# -ge 2 ] && [ -n "$2" ] || usage; call=(--call "$2"); shift 2
      if [ $# -gt 0 ] && [ "$1" = video ]; then call=(--call "${call[1]}:video"); shift; fi ;;
    --screenshot)
      [ $# -ge 2 ] && [ -n "$2" ] || usage
      screenshot=$2; [[ "$screenshot" = /* ]] || screenshot="$caller_dir/$screenshot"; shift 2 ;;
    *) usage ;;
  esac
done

./scripts/install-deps.sh
# Release by default: a first run should not wait for the slowest build and then run the slowest
# program. The sanitizer build is the one the tests use.
if [ "$debug" = 1 ]; then
  BUILD_DIR=${VOPA_BUILD_DIR:-build}
  config=(-DCMAKE_BUILD_TYPE=Debug -DVOPA_SANITIZE=ON)
else
  BUILD_DIR=${VOPA_BUILD_DIR:-build-release}
  config=(-DCMAKE_BUILD_TYPE=Release -DVOPA_TESTS=OFF)
fi
# A relative build folder is the repository's; an absolute one is used as given.
[[ "$BUILD_DIR" = /* ]] || BUILD_DIR="$PWD/$BUILD_DIR"
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
cmake -S . -B "$BUILD_DIR" -G Ninja "${config[@]}" >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target vopa vopa_testserver

# A signed-out run keeps its own cache, so that it never starts with the demo sign-in of another run.
run_dir="$BUILD_DIR/run"
[ "$signed_out" = 1 ] && run_dir="$BUILD_DIR/run-signed-out"
[ "$board" = 1 ] && run_dir="$BUILD_DIR/run-board${board_group:+-$board_group}"
mkdir -p "$run_dir/data" "$run_dir/config" "$run_dir/cache"
export XDG_DATA_HOME="$run_dir/data" XDG_CONFIG_HOME="$run_dir/config" XDG_CACHE_HOME="$run_dir/cache"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}

server_pid=""
cleanup() { [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true; }
trap cleanup EXIT

if [ -z "$server_host" ]; then
  ports_file="$run_dir/ports"
  rm -f "$ports_file"
  # A fresh key for the AI service stand-in on each run; it is handed over in the environment only.
  ai_key=$(python3 -c 'import secrets; print("sk-loopback-" + secrets.token_hex(12))')
  "$BUILD_DIR/vopa_testserver" --api-port 0 --signal-port 0 --call-port 0 --ports-file "$ports_file" \
    --ai-key "$ai_key" >"$run_dir/testserver.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 100); do [ -s "$ports_file" ] && break; sleep 0.1; done
  [ -s "$ports_file" ] || { echo "run.sh: the test server did not start" >&2; cat "$run_dir/testserver.log" >&2; exit 1; }
  line=$(cat "$ports_file")
  export VOPA_API_HOST=127.0.0.1
  export VOPA_API_PORT=$(sed -E 's/.*api=([0-9]+).*/\1/' <<<"$line")
  export VOPA_SIGNAL_PORT=$(sed -E 's/.*signal=([0-9]+).*/\1/' <<<"$line")
  export VOPA_CALL_PORT=$(sed -E 's/.*call=([0-9]+).*/\1/' <<<"$line")
  export VOPA_CA_FILE=$(sed -E 's/.*ca=([^ ]+).*/\1/' <<<"$line")
  export VOPA_AI_URL=https://127.0.0.1:$(sed -E 's/.*ai=([0-9]+).*/\1/' <<<"$line")/v1
  export VOPA_AI_KEY=$ai_key
  # The terms and privacy pages are served by the loopback API port as well.
  export VOPA_WEB_BASE=${VOPA_WEB_BASE:-https://127.0.0.1:$VOPA_API_PORT}
  # The school sites of the board page: HTTPS for every row, plain HTTP for the two rows reached so.
  site_port=$(sed -E 's/.*site=([0-9]+).*/\1/' <<<"$line")
  siteplain_port=$(sed -E 's/.*siteplain=([0-9]+).*/\1/' <<<"$line")
  export VOPA_BOARD_SITE_DEFAULT=${VOPA_BOARD_SITE_DEFAULT:-https://127.0.0.1:$site_port}
  export VOPA_BOARD_SITE_ICEMS=${VOPA_BOARD_SITE_ICEMS:-http://127.0.0.1:$siteplain_port}
  export VOPA_BOARD_SITE_GOESH51=${VOPA_BOARD_SITE_GOESH51:-http://127.0.0.1:$siteplain_port}
  export VOPA_HOME_URL=${VOPA_HOME_URL:-https://school.example}
  export VOPA_HOME_URL2=${VOPA_HOME_URL2:-https://www.school.example}
else
  export VOPA_API_HOST="$server_host"
fi

# The demo sign-in: the sign-in request of the loopback server, its user row put into the local user
# table the way a sign-in leaves it. The client creates the cache on its first (signed-out) start.
db="$run_dir/data/vopa/orvane.db"
if [ "$signed_out" = 1 ] && [ -s "$db" ]; then
  python3 -c 'import sqlite3, sys; c = sqlite3.connect(sys.argv[1]); c.execute("DELETE FROM vopa_user"); c.commit()' "$db"
fi
if [ -z "$server_host" ] && [ "$signed_out" = 0 ]; then
  if [ ! -s "$db" ]; then
    QT_QPA_PLATFORM=offscreen "$BUILD_DIR/vopa" --screenshot "$run_dir/first-start.png" >"$run_dir/first-start.log" 2>&1 || true
  fi
  [ -s "$db" ] && python3 - "$db" "$VOPA_CA_FILE" "$VOPA_API_PORT" "$board" "$board_group" <<'PY'
import json, sqlite3, ssl, sys, urllib.parse, urllib.request
db, ca, port, board, board_group = sys.argv[1:6]
con = sqlite3.connect(db)
if con.execute("SELECT COUNT(*) FROM vopa_user").fetchone()[0] == 0:
    account = ("board@school.example", "demo-password-2") if board == "1" else ("teacher@school.example", "demo-password-1")
    if board == "1" and board_group:
        account = (f"board{board_group}@school.example", f"demo-password-{board_group}")
    body = urllib.parse.urlencode({"email": account[0], "pass": account[1]}).encode()
    reply = urllib.request.urlopen(f"https://127.0.0.1:{port}/loginuser", body,
                                   context=ssl.create_default_context(cafile=ca), timeout=10)
    users = json.loads(reply.read())
    if users and users[0].get("resultcode") == "0":
        user = users[0]
        con.execute("INSERT INTO vopa_user (usercode, data) VALUES (?, ?)",
                    (user["usercode"], json.dumps(user, ensure_ascii=False, separators=(",", ":"))))
        con.commit()
        print("run.sh: signed in as", user["username"], "(" + user["usercode"] + ")")
    else:
        print("run.sh: the demo sign-in was refused; starting signed out", file=sys.stderr)
PY
fi

if [ -n "$screenshot" ]; then
  QT_QPA_PLATFORM=offscreen "$BUILD_DIR/vopa" --screenshot "$screenshot" ${open_room[@]+"${open_room[@]}"} ${drawing[@]+"${drawing[@]}"} ${call[@]+"${call[@]}"}
elif [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # No display: a virtual one, so the window still runs (and can be driven by xdotool).
  echo "run.sh: no display; running under xvfb-run" >&2
  xvfb-run -a -s "-screen 0 1920x1080x24" "$BUILD_DIR/vopa" ${open_room[@]+"${open_room[@]}"} ${drawing[@]+"${drawing[@]}"} ${call[@]+"${call[@]}"}
else
  "$BUILD_DIR/vopa" ${open_room[@]+"${open_room[@]}"} ${drawing[@]+"${drawing[@]}"} ${call[@]+"${call[@]}"}
fi
