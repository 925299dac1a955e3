#!/usr/bin/env bash
# The Windows DLL, 32-bit and 64-bit, cross-built with MinGW-w64 and tested under Wine.
#   bash scripts/windows.sh           install what is missing, build both, run the tests
#   bash scripts/windows.sh --build   install what is missing and build both
# Builds build/windows-x86/eOlvestraSOAP.dll and build/windows-x64/eOlvestraSOAP.dll, each
# with its developer's kit, and the installer packages in build/windows-installer. The
# tests run headless, each architecture in a Wine prefix of its own made fresh for this run
# (win32 for the 32-bit DLL, win64 with the 64-bit loader for the 64-bit one): first the
# cross-built core suites through ctest, then tests/windows/run.sh, the COM and script host
# tests, when it exists, then the main job's exchange from VBScript
# (scripts/windows-exchange.sh), then the installer package (tests/windows/installer.sh)
# and its signing (tests/windows/signing.sh). They get the build folder, the architecture,
# the Wine loader and the prefix as EOLV_BUILD, EOLV_ARCH (x86 or x64), EOLV_WINE and
# WINEPREFIX.
# Without the i386 architecture (no 32-bit Wine) the 32-bit DLL is built but not run.
set -euo pipefail
cd "$(dirname "$0")/.."
build_only=0
case "${1:-}" in
  --build) build_only=1 ;;
  "") ;;
  *) echo "usage: $0 [--build]" >&2; exit 2 ;;
esac
jobs=${JOBS:-$(nproc)}
log() { echo "windows: $*"; }
since() { echo "$((SECONDS - $1)) s"; }

start=$SECONDS
bash scripts/windows-packages.sh
log "packages ready ($(since "$start"))"

declare -A triplet=([x86]=i686 [x64]=x86_64)
for arch in x86 x64; do
  t=$SECONDS
  bash scripts/windows-libs.sh "${triplet[$arch]}" >/dev/null
  log "third-party libraries for $arch ready ($(since "$t"))"
done
for arch in x86 x64; do
  t=$SECONDS
  # A build folder made against another prefix (the libraries' key changed) starts afresh.
  fresh=()
  cache=build/windows-$arch/CMakeCache.txt
  deps=$(bash scripts/windows-libs.sh --prefix "${triplet[$arch]}")
  if [ -f "$cache" ] && ! grep -qF "$deps" "$cache"; then fresh=(--fresh); fi
  cmake --preset "windows-$arch" "${fresh[@]}" >/dev/null
  cmake --build --preset "windows-$arch" -j "$jobs"
  log "build/windows-$arch/eOlvestraSOAP.dll built ($(since "$t"))"
done
# The installer packages, and an older version of them for the upgrade test.
t=$SECONDS
rm -rf build/windows-installer
bash scripts/windows-installer.sh >/dev/null
bash scripts/windows-installer.sh --version 0.0.1 --out build/windows-installer/older >/dev/null
log "installer packages in build/windows-installer ($(since "$t"))"
((build_only)) && exit 0

# The Wine tests and the exchange talk to the Linux sandbox and read packs with the CLI.
t=$SECONDS
bash scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target eolvestra-sandbox eolvestra
log "the Linux sandbox and CLI ready ($(since "$t"))"

have32=0
dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q "install ok installed" &&
  [ -x /usr/lib/wine/wine ] && have32=1
arches=(x64)
if ((have32)); then
  arches=(x86 x64)
else
  log "32-bit Wine is not installed (no i386 architecture here): the 32-bit DLL is built" \
    "but not tested; the 64-bit DLL is tested"
fi

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" EOLVESTRA_MESSAGES=stderr
unset DISPLAY WAYLAND_DISPLAY
prefix=""
stop_wine() {
  if [ -n "$prefix" ] && [ -d "$prefix" ]; then WINEPREFIX=$prefix wineserver -k 2>/dev/null || true; fi
}
trap stop_wine EXIT

failed=0
for arch in "${arches[@]}"; do
  t=$SECONDS
  build=build/windows-$arch
  if [ "$arch" = x86 ]; then wine_arch=win32 loader=/usr/lib/wine/wine; else wine_arch=win64 loader=/usr/lib/wine/wine64; fi
  prefix=$PWD/$build/wine/$wine_arch
  rm -rf "$build/wine"
  mkdir -p "$build/wine"
  WINEPREFIX=$prefix WINEARCH=$wine_arch "$loader" wineboot --init >/dev/null 2>&1 || true
  WINEPREFIX=$prefix wineserver -w
  log "fresh $wine_arch prefix for $arch ($(since "$t"))"
  WINEPREFIX=$prefix ctest --preset "windows-$arch" || failed=1
  if [ -f tests/windows/run.sh ]; then
    EOLV_BUILD=$PWD/$build EOLV_ARCH=$arch EOLV_WINE=$loader WINEPREFIX=$prefix \
      bash tests/windows/run.sh || failed=1
  fi
  # The main job's exchange, from VBScript.
  EOLV_BUILD=$PWD/$build EOLV_WINE=$loader WINEPREFIX=$prefix bash scripts/windows-exchange.sh ||
    failed=1
  # The installer package in the same prefix, then signed with a throw-away certificate.
  package=$(ls build/windows-installer/eOlvestraSOAP-*-"$arch".msi)
  older=()
  [ "$arch" = x64 ] && older=(build/windows-installer/older/eOlvestraSOAP-*-x64.msi)
  EOLV_ARCH=$arch WINEPREFIX=$prefix bash tests/windows/installer.sh "$package" "${older[@]}" ||
    failed=1
  bash tests/windows/signing.sh "$package" || failed=1
  stop_wine
  rm -rf "$build/wine"
  prefix=""
  log "$arch tested ($(since "$t"))"
done
log "done in $(since "$start")"
exit "$failed"
