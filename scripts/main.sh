#!/usr/bin/env bash
# The main job: install what is missing, build, start a local sandbox service and run a
# whole document exchange and the pack builders through the eolvestra command-line host.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
bash scripts/exchange.sh build/release
