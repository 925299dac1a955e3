#!/usr/bin/env bash
# zeep against a running sandbox, with the first Python that has it.
# Usage: zeep.sh SANDBOX [PYTHON...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sandbox=$1
shift
source "$here/tools.sh"
for python in "$@" python3 /usr/bin/python3; do
  if command -v "$python" >/dev/null && "$python" -c "import zeep" 2>/dev/null; then
    exec "$python" "$here/zeep_client.py" "$sandbox"
  fi
done
missing "zeep for Python 3 (Debian python3-zeep)"
