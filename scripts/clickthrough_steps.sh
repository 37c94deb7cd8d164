# The click-through's steps, sourced by scripts/clickthrough.sh. Points are window pixels per size,
# read off the screenshots of the layouts.
# shellcheck shell=bash

point() {
  case "$WIDTH:$1" in
    1280:welcome_signup) echo 640 585 ;;   360:welcome_signup) echo 180 336 ;;
    1280:welcome_login) echo 640 651 ;;    360:welcome_login) echo 180 402 ;;
    1280:back) echo 25 46 ;;               360:back) echo 25 46 ;;
    1280:signup_email) echo 590 276 ;;     360:signup_email) echo 128 277 ;;
    1280:signup_send) echo 862 270 ;;      360:signup_send) echo 280 270 ;;
    1280:login_email) echo 640 540 ;;      360:login_email) echo 180 370 ;;
    1280:login_password) echo 600 610 ;;   360:login_password) echo 150 441 ;;
    *) fail "no point $1 at width $WIDTH" ;;
  esac
}
tap() { # shellcheck disable=SC2046
  click_at $(point "$1")
}

run_steps() {
  BASE_WINDOWS=$(windows)
  shot 01_welcome

  step "sign-up: a code mailed to a new address"
  tap welcome_signup
  shot 02_sign_up
  tap signup_email
  type_text "new.parent@school.example"
  mark
  tap signup_send
  wait_server "POST /sendmail"
  wait_dialog 10
  shot 03_code_sent
  close_dialog

  step "server stop: the code request fails at once, not after the time limit"
  kill "$SERVER"
  wait "$SERVER" 2>/dev/null || true
  tap signup_send
  wait_dialog 10
  [ "$DIALOG_AFTER" -le 5000 ] || fail "the failure came after ${DIALOG_AFTER} ms"
  step "  failure shown after ${DIALOG_AFTER} ms"
  shot 04_server_gone
  close_dialog
  start_server
  tap back
  shot 05_welcome_again

  step "e-mail sign-in: a wrong password, then the right one"
  tap welcome_login
  tap login_email
  type_text "teacher@school.example"
  tap login_password
  type_text "wrong-password"
  mark
  key Return
  wait_server "POST /loginuser"
  wait_dialog 10
  shot 06_wrong_password
  close_dialog
  # The focus is back in the password field.
  key ctrl+a BackSpace
  type_text "demo-password-1"
  shot 07_email_sign_in 0.2
  mark
  key Return
  wait_server "POST /getgroupGzip" 20
  shot 08_signed_in 1.5
  alive
}
