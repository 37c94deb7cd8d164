# The click-through's steps, sourced by scripts/clickthrough.sh. Points are window pixels per size,
# read off the screenshots of the layouts.
# shellcheck shell=bash

point() {
  case "$WIDTH:$1" in
    1280:welcome_signup) echo 640 585 ;;   360:welcome_signup) echo 180 336 ;;
    1280:welcome_login) echo 640 651 ;;    360:welcome_login) echo 180 402 ;;
    1280:welcome_qr) echo 640 796 ;;       360:welcome_qr) echo 180 548 ;;
    1280:back) echo 25 46 ;;               360:back) echo 25 46 ;;
    1280:signup_email) echo 590 276 ;;     360:signup_email) echo 128 277 ;;
    1280:signup_send) echo 862 270 ;;      360:signup_send) echo 280 270 ;;
    1280:signup_code) echo 590 340 ;;      360:signup_code) echo 150 340 ;;
    1280:signup_password) echo 590 400 ;;  360:signup_password) echo 150 400 ;;
    1280:signup_check) echo 590 488 ;;     360:signup_check) echo 150 488 ;;
    1280:signup_complete) echo 640 600 ;;  360:signup_complete) echo 180 600 ;;
    1280:login_email) echo 640 540 ;;      360:login_email) echo 180 370 ;;
    1280:login_password) echo 600 610 ;;   360:login_password) echo 150 441 ;;
    # With both fields filled in, the sign-in button shows and the block moves.
    1280:login_password_filled) echo 600 588 ;; 360:login_password_filled) echo 150 410 ;;
    1280:login_reset) echo 425 720 ;;      360:login_reset) echo 118 549 ;;
    1280:reset_email) echo 590 228 ;;      360:reset_email) echo 128 229 ;;
    1280:reset_send) echo 862 221 ;;       360:reset_send) echo 257 222 ;;
    1280:reset_password) echo 590 376 ;;   360:reset_password) echo 150 372 ;;
    1280:reset_check) echo 590 463 ;;      360:reset_check) echo 150 471 ;;
    # At 360 the page is first scrolled to its end.
    1280:reset_confirm) echo 640 705 ;;    360:reset_confirm) echo 180 600 ;;
    *) fail "no point $1 at width $WIDTH" ;;
  esac
}
tap() { # shellcheck disable=SC2046
  click_at $(point "$1")
}
# The code the server "mailed" to $1 last (the loopback server logs it, having no mail to send).
mailed_code() { grep "^mail: $1 " "$WORK/server.log" | tail -n1 | cut -d' ' -f3; }

NEW_ADDRESS=new.parent@school.example
NEW_PASSWORD=new-pass-42!
# The HTTP client's limit on a reply's headers.
LIMIT_MS=30000

signup_flow() {
  step "sign-up: a code mailed to a new address"
  start_client signup
  shot 01_welcome
  tap welcome_signup
  shot 02_sign_up
  tap signup_email
  type_text "$NEW_ADDRESS"
  mark
  tap signup_send
  wait_server "POST /sendmail"
  wait_dialog 10
  shot 03_code_sent
  close_dialog

  step "server stop: the server freezes (SIGSTOP), the next code request fails at the time limit"
  kill -STOP "$SERVER"
  local start took
  start=$(now_ms)
  tap signup_send
  wait_dialog $((LIMIT_MS / 1000 + 10))
  took=$(($(now_ms) - start))
  step "  failure shown ${took} ms after the press"
  # The press and the polling for the dialog take up to a few seconds on a loaded machine.
  [ "$took" -le $((LIMIT_MS + 4000)) ] || fail "the failure came after ${took} ms"
  shot 04_server_frozen
  close_dialog
  kill -CONT "$SERVER"

  step "sign-up completed with the mailed code"
  mark
  tap signup_send
  wait_server "POST /sendmail"
  wait_dialog 10
  close_dialog
  local code
  code=$(mailed_code "$NEW_ADDRESS")
  [ -n "$code" ] || fail "no code mailed to $NEW_ADDRESS"
  tap signup_code
  type_text "$code"
  tap signup_password
  type_text "$NEW_PASSWORD"
  tap signup_check
  type_text "$NEW_PASSWORD"
  shot 05_code_and_password
  mark
  tap signup_complete
  wait_server "POST /reguser"
  wait_dialog 10
  shot 06_registered
  close_dialog
  # The sign-in page comes with the new address filled in.
  tap login_password
  type_text "$NEW_PASSWORD"
  mark
  key Return
  wait_server "POST /getgroupGzip" 20
  shot 07_new_account_signed_in 1.5
  alive
  stop_client
}

TEACHER=teacher@school.example
RESET_PASSWORD=reset-pass-77!

reset_flow() {
  step "e-mail sign-in with a wrong password, then a password reset, then the new password"
  start_client reset
  tap welcome_login
  tap login_email
  type_text "$TEACHER"
  tap login_password
  type_text "wrong-password"
  mark
  key Return
  wait_server "POST /loginuser"
  wait_dialog 10
  shot 08_wrong_password
  close_dialog
  tap login_reset
  shot 09_reset_page
  tap reset_email
  type_text "$TEACHER"
  mark
  tap reset_send
  wait_server "^mail: $TEACHER "
  sleep 0.5
  local code
  code=$(mailed_code "$TEACHER")
  # The page puts the focus in the code field once the code is on its way.
  type_text "$code"
  tap reset_password
  type_text "$RESET_PASSWORD"
  tap reset_check
  type_text "$RESET_PASSWORD"
  xdotool click --repeat 10 --delay 30 5
  shot 10_reset_filled
  mark
  tap reset_confirm
  wait_server "POST /passreset"
  wait_dialog 10
  shot 11_reset_done
  close_dialog
  # Back on the sign-in page, the address still filled in.
  tap login_password_filled
  key ctrl+a BackSpace
  type_text "$RESET_PASSWORD"
  mark
  key Return
  wait_server "POST /getgroupGzip" 20
  shot 12_signed_in_after_reset 1.5
  alive
  stop_client
}

qr_flow() {
  step "QR sign-in, approved by a second request as the phone would send it"
  start_client qr
  mark
  tap welcome_qr
  wait_server "POST /api/sauth/request"
  shot 13_qr_page 1.0
  local id reply
  id=$(printf 'rq-%04d-a7' "$(grep -c 'POST /api/sauth/request' "$WORK/server.log")")
  mark
  reply=$(curl -sS --cacert "$CA" -H 'Content-Type: application/json' \
    -d "{\"request_id\":\"$id\",\"usercode\":\"2001\",\"provider\":\"email\"}" \
    "https://127.0.0.1:$API/api/sauth/approve") || fail "the approval request failed"
  case "$reply" in *APPROVED*) ;; *) fail "approval refused: $reply" ;; esac
  wait_server "POST /getgroupGzip" 20
  shot 14_qr_signed_in 1.5
  alive
  stop_client
}

run_steps() {
  signup_flow
  reset_flow
  qr_flow
}
