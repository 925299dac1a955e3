#!/usr/bin/env bash
# Runs one Windows program under Wine: ctest's emulator for the cross-built test programs.
#   scripts/wine-run.sh TRIPLET PROGRAM [ARG...]
# The Wine prefix is $WINEPREFIX, made on first use (win32 for i686, win64 for x86_64); by
# default wine/<triplet> beside the program's build folder. scripts/windows.sh makes a fresh
# one per run and ends its wineserver afterwards.
set -euo pipefail
triplet=$1
shift
case "$triplet" in
  i686-*) arch=win32 loader=/usr/lib/wine/wine ;;
  x86_64-*) arch=win64 loader=/usr/lib/wine/wine64 ;;
  *) echo "wine-run: unknown triplet $triplet" >&2; exit 2 ;;
esac
# wine32 for a 32-bit program, and the 64-bit loader for a 64-bit one: plain `wine` may pick
# the other.
[ -x "$loader" ] || { echo "wine-run: $loader is missing (scripts/windows-packages.sh)" >&2; exit 2; }
if [ -z "${WINEPREFIX:-}" ]; then
  build=$(cd "$(dirname "$1")" && pwd)
  while [ "$build" != / ] && [ ! -f "$build/CMakeCache.txt" ]; do build=$(dirname "$build"); done
  WINEPREFIX=$build/wine/$arch
fi
export WINEPREFIX WINEARCH=$arch WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko install prompts, no display; messages that would be boxes go to stderr.
export WINEDLLOVERRIDES="mscoree,mshtml=" EOLVESTRA_MESSAGES=${EOLVESTRA_MESSAGES:-stderr}
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  # ctest starts programs in parallel; one of them makes the prefix.
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$loader" wineboot --init >/dev/null 2>&1 || true
    wineserver -w
  fi
  flock -u 9
fi
exec "$loader" "$@"
