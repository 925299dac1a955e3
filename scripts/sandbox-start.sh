# shellcheck shell=bash disable=SC2034
# Sourced. start_sandbox PROGRAM WORK: PROGRAM (an eolvestra-sandbox) on a free loopback port
# with one user of this run, whose password is made now and never shown; WORK holds its
# files. Sets user, tax_number, password, sandbox_pid and address; when it did not start,
# shows its errors and returns 1. Stopping it ($sandbox_pid) is the caller's.
start_sandbox() {
  local program=$1 work=$2 line
  user=ana tax_number=12345678
  password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
  (umask 077 && printf '%s:%s:%s\n' "$user" "$password" "$tax_number" >"$work/users")
  "$program" --listen 127.0.0.1:0 --quiet --users-file "$work/users" \
    >"$work/sandbox.out" 2>"$work/sandbox.err" &
  sandbox_pid=$!
  address=""
  for _ in $(seq 100); do
    line=$(head -n 1 "$work/sandbox.out" 2>/dev/null || true)
    case "$line" in "listening on "*) address=${line#listening on }; return 0 ;; esac
    kill -0 "$sandbox_pid" 2>/dev/null || break
    sleep 0.1
  done
  cat "$work/sandbox.err" >&2
  return 1
}
