#!/usr/bin/env bash
# The Windows files of dist/ under Wine, as a vendor and a developer use them: each
# installer package goes through tests/windows/installer.sh (installed, used from the
# script hosts, removed) in a fresh prefix of its architecture; then with the x64 package
# installed, a client is built from each architecture's half of the kit archive alone and
# run against the DLL the package registered, and the debug archive's DLLs are held against
# the installed ones and their debug information read.
#   tests/release/windows.sh DIST
# The prefixes are made in build/release-wine and removed again; the sandbox and CLI come
# from build/release, as for the other Wine tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dist=$(cd "${1:?usage: $0 DIST}" && pwd)
cd "$root"
version=$(python3 scripts/release-version.py project)
log() { echo "windows-test: $*"; }
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" EOLVESTRA_MESSAGES=stderr
unset DISPLAY WAYLAND_DISPLAY

cmake --preset release >/dev/null
cmake --build --preset release -j "${JOBS:-8}" --target eolvestra-sandbox eolvestra >/dev/null

wines=build/release-wine
work=$(mktemp -d)
prefix="" sandbox_pid=""
stop_wine() {
  if [ -n "$prefix" ] && [ -d "$prefix" ]; then WINEPREFIX=$prefix wineserver -k 2>/dev/null || true; fi
  prefix=""
}
cleanup() {
  [ -n "$sandbox_pid" ] && kill "$sandbox_pid" 2>/dev/null && wait "$sandbox_pid" 2>/dev/null
  stop_wine
  rm -rf "$work" "$wines"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
winpath() { echo "Z:${1//\//\\}"; }
# fresh_prefix win32|win64 LOADER: a new prefix in $prefix.
fresh_prefix() {
  stop_wine
  rm -rf "$wines"
  mkdir -p "$wines"
  prefix=$PWD/$wines/$1
  WINEPREFIX=$prefix WINEARCH=$1 "$2" wineboot --init >/dev/null 2>&1 || true
  WINEPREFIX=$prefix wineserver -w
}

declare -A triplet=([x86]=i686 [x64]=x86_64) loader=([x86]=/usr/lib/wine/wine [x64]=/usr/lib/wine/wine64)
arches=(x64)
if [ -x /usr/lib/wine/wine ] && dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q "ok installed"; then
  arches=(x86 x64)
else
  log "no 32-bit Wine: the x86 package and the 32-bit kit client are not run"
fi

failed=0
for arch in "${arches[@]}"; do
  [ "$arch" = x86 ] && wine_arch=win32 || wine_arch=win64
  fresh_prefix "$wine_arch" "${loader[$arch]}"
  EOLV_ARCH=$arch WINEPREFIX=$prefix bash tests/windows/installer.sh "$dist/eOlvestraSOAP-$version-$arch.msi" ||
    failed=1
done

# The kit archive: a client of each architecture from its half alone, as the README shows.
mkdir -p "$work/kit"
unzip -q "$dist/eOlvestraSOAP-$version-windows-kit.zip" -d "$work/kit"
for arch in "${arches[@]}"; do
  kit=$work/kit/$arch
  "${triplet[$arch]}-w64-mingw32-g++-posix" -municode -static -I "$kit/include" tests/windows/KitClient.cpp \
    -x c++ "$kit/include/eOlvestraSOAP_i.c" -x none "$kit/lib/libeOlvestraSOAP.dll.a" -lole32 -loleaut32 \
    -o "$work/KitClient-$arch.exe"
done

fresh_prefix win64 "${loader[x64]}"
export WINEPREFIX=$prefix
"${loader[x64]}" msiexec /i "$(winpath "$dist/eOlvestraSOAP-$version-x64.msi")" /qn
# shellcheck source=scripts/sandbox-start.sh
source scripts/sandbox-start.sh
start_sandbox build/release/sandbox/eolvestra-sandbox "$work" || { log "the sandbox did not start"; exit 1; }
declare -A installed=([x64]='C:\Program Files\eOlvestraSOAP' [x86]='C:\Program Files (x86)\eOlvestraSOAP')
for arch in "${arches[@]}"; do
  # A folder of its own holding the examples; the DLL is found where the package put it.
  run=$work/run-$arch
  cp -r "$prefix/drive_c/Program Files/eOlvestraSOAP/examples" "$run"
  if (cd "$run" && EOLVESTRA_TEST_HOST=$address WINEPATH=${installed[$arch]} \
      "${loader[$arch]}" "$(winpath "$work/KitClient-$arch.exe")" "$user" "$password") >"$work/kit-$arch.log" 2>&1 &&
    grep -q " 0 failed" "$work/kit-$arch.log"; then
    log "PASS the $arch client built from the kit archive, against the installed package"
  else
    log "FAIL the $arch client built from the kit archive, against the installed package:"
    tr -d '\r' <"$work/kit-$arch.log" | grep -v '^PASS' | sed 's/^/  /'
    failed=1
  fi
done

# The debug archive: the installed DLLs themselves, whose addresses read as source lines.
declare -A local_installed=([x64]="$prefix/drive_c/Program Files/eOlvestraSOAP"
  [x86]="$prefix/drive_c/Program Files (x86)/eOlvestraSOAP")
mkdir -p "$work/debug"
unzip -q "$dist/eOlvestraSOAP-$version-windows-debug.zip" -d "$work/debug"
for arch in x86 x64; do
  dll=$work/debug/$arch/eOlvestraSOAP.dll
  address=$("${triplet[$arch]}-w64-mingw32-nm" "$dll.debug" | awk '!found && $3 ~ /^_?DllGetClassObject(@12)?$/ {print $1; found = 1}')
  line=$("${triplet[$arch]}-w64-mingw32-addr2line" -e "$dll" "0x${address:-0}")
  if cmp -s "$dll" "${local_installed[$arch]}/eOlvestraSOAP.dll" && [[ "$line" == *.cpp:[0-9]* ]]; then
    log "PASS the $arch DLL of the debug archive is the installed one; DllGetClassObject reads as $(basename "$line")"
  else
    log "FAIL the $arch DLL of the debug archive: not the installed one, or its address reads as '$line'"
    failed=1
  fi
done
"${loader[x64]}" msiexec /x "$(winpath "$dist/eOlvestraSOAP-$version-x64.msi")" /qn
exit "$failed"
