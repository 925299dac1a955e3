#!/usr/bin/env bash
# Installs the Debian packages the Windows build and its Wine tests need, only when missing:
# the MinGW-w64 cross compilers, the tools that fetch and check the third-party sources, and
# Wine. 32-bit Wine needs the i386 architecture; where that cannot be had the script says so
# and exits 0, and the 32-bit DLL is built but not run.
set -euo pipefail

packages=(
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev
  cmake ninja-build dpkg-dev gpgv lz4 xz-utils bzip2 debian-keyring googletest
  python3 openssl wine wine64 wixl msitools osslsigncode llvm
)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

as_root=()
[ "$(id -u)" -ne 0 ] && as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
apt_install() {
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends \
    -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold "$@"
}

missing=()
for p in "${packages[@]}"; do installed "$p" || missing+=("$p"); done
updated=0
if ((${#missing[@]})); then
  echo "windows-packages: installing ${missing[*]}"
  "${as_root[@]}" apt-get update -qq
  updated=1
  apt_install "${missing[@]}"
fi

if ! installed wine32:i386; then
  added=0
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${as_root[@]}" dpkg --add-architecture i386 && added=1
    updated=0
  fi
  ok=0
  if dpkg --print-foreign-architectures | grep -qx i386; then
    { ((updated)) || "${as_root[@]}" apt-get update -qq; } &&
      apt_install wine32:i386 && ok=1
  fi
  if ((ok == 0)); then
    # An archive without i386 would fail every later apt-get update: take it back out.
    if ((added)); then
      "${as_root[@]}" dpkg --remove-architecture i386 && "${as_root[@]}" apt-get update -qq || true
    fi
    echo "windows-packages: 32-bit Wine (wine32:i386) cannot be installed here;" \
      "the 32-bit DLL is built but only the 64-bit one is tested" >&2
  fi
fi
