# Shared by the generated-client tests: skipping without the tools, and a sandbox on a free
# loopback port that stops when the script ends.

# Without the toolkit the test is skipped, except in CI, where scripts/deps.sh installs it.
missing() {
  if [ -n "${EOLV_CI:-}" ]; then
    echo "missing: $1" >&2
    exit 1
  fi
  echo "skipped: $1 is not installed (scripts/deps.sh installs it)"
  exit 77
}

start_sandbox() {
  coproc SANDBOX { exec "$1" --listen 127.0.0.1:0; }
  sandbox_pid=$SANDBOX_PID
  trap 'kill -TERM "$sandbox_pid" 2>/dev/null; wait "$sandbox_pid" || true' EXIT
  local line
  read -r line <&"${SANDBOX[0]}"
  sandbox_port=${line##*:}
}
