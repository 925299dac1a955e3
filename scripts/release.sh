#!/usr/bin/env bash
# Every artifact a user installs, made into dist/ (remade each run) and tested as a user would use it:
#   eolvestrasoap-VERSION.tar.gz                  the source (git archive, with REVISION)
#   *_VERSION_ARCH.deb                             the Debian packages, built from that archive
#   eolvestrasoap-VERSION.tar.gz (python/), .whl   the Python sdist and wheel
#   eOlvestraSOAP-VERSION-x86.msi, -x64.msi        the Windows installer packages
#   eOlvestraSOAP-VERSION-windows-kit.zip          the developer's kits, x86/ and x64/
#   eOlvestraSOAP-VERSION-windows-debug.zip        the DLLs with their debug information
#   SHA256SUMS
# Usage: scripts/release.sh [--check] [--require-windows] [--no-windows]
#   (default)          a release: a clean tree, CHANGELOG's top entry "[VERSION] - DATE"
#   --check            checking mode (CI): the tracked files as they are, and a top entry
#                      "[Unreleased]" above the project's version or an older one
#   --require-windows  fail when the Windows tools are missing instead of going on without
#   --no-windows       the Linux artifacts only
# The version is the one in CMakeLists.txt; any other that differs fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
check=0 windows=auto
for arg in "$@"; do
  case "$arg" in
    --check) check=1 ;;
    --require-windows) windows=required ;;
    --no-windows) windows=no ;;
    *) echo "usage: $0 [--check] [--require-windows] [--no-windows]" >&2; exit 2 ;;
  esac
done
export JOBS=${JOBS:-$(($(nproc) < 8 ? $(nproc) : 8))}
log() { echo "release: $*"; }
die() { echo "release: $*" >&2; exit 1; }
since() { echo "$((SECONDS - $1)) s"; }
versions() { python3 scripts/release-version.py "$@"; }
# same WHAT KIND ARG: WHAT, whose version `versions KIND ARG` reads, has the project's.
same() {
  local found
  found=$(versions "$2" "$3") || exit 1
  [ "$found" = "$version" ] || die "$1 says version $found, CMakeLists.txt says $version"
}

start=$SECONDS
version=$(versions project)
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || die "CMakeLists.txt: project version '$version' is not X.Y.Z"
changelog=(changelog "$version")
((check)) && changelog+=(--check)
versions "${changelog[@]}" >/dev/null
same "python/eolvestrasoap/__init__.py" python python/eolvestrasoap

# The tree the artifacts come from: HEAD, or in checking mode the tracked files as they are.
commit=HEAD
revision=$(git describe --always --abbrev=12 HEAD)
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  ((check)) || die "the tree has uncommitted changes; commit them first (or use --check)"
  commit=$(git stash create)
  revision+=-dirty
fi
log "eOlvestraSOAP $version, revision $revision"

bash scripts/deps.sh
# Made aside and put in place only when whole and tested: a failed run leaves the last dist/.
dist=$root/dist.partial
rm -rf "$dist"
mkdir -p "$dist"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The source archive, and every Linux artifact from it, so that it is known to build.
t=$SECONDS
name=eOlvestraSOAP-$version
printf '%s\n' "$revision" >"$work/REVISION"
git archive --format=tar --prefix="$name/" --add-file="$work/REVISION" "$commit" |
  gzip -9n >"$dist/$name-src.tar.gz"
mkdir "$work/source"
tar -xzf "$dist/$name-src.tar.gz" -C "$work/source"
source=$work/source/$name
log "source archive $name-src.tar.gz ($(since "$t"))"

t=$SECONDS
versions debian-changelog "$version" "$(git log -1 --format=%cD HEAD)" "$revision" \
  >"$source/debian/changelog"
(cd "$source" && DEB_BUILD_OPTIONS="parallel=$JOBS" dpkg-buildpackage -b -us -uc >"$work/deb.log" 2>&1) ||
  { tail -n 40 "$work/deb.log" >&2; die "the Debian packages did not build (log above)"; }
lintian --fail-on error "$work/source/"*.changes ||
  die "lintian found errors in the Debian packages"
mv "$work/source/"*.deb "$dist/"
for deb in "$dist"/*.deb; do
  found=$(dpkg-deb -f "$deb" Version)
  [ "$found" = "$version" ] || die "$(basename "$deb") says version $found, CMakeLists.txt says $version"
done
log "Debian packages ($(since "$t"))"

t=$SECONDS
python3 - "$source/python" "$dist" <<'EOF'
import sys
sys.path.insert(0, sys.argv[1])
import build_backend
build_backend.build_sdist(sys.argv[2])
build_backend.build_wheel(sys.argv[2])
EOF
same "the Python wheel" wheel "$dist/eolvestrasoap-$version-py3-none-any.whl"
same "the Python sdist" sdist "$dist/eolvestrasoap-$version.tar.gz"
log "Python sdist and wheel ($(since "$t"))"

windows_artifacts() {
  local missing=() tool arch
  for tool in i686-w64-mingw32-g++-posix x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-widl wixl msiinfo zip; do
    command -v "$tool" >/dev/null || missing+=("$tool")
  done
  [ -x /usr/lib/wine/wine64 ] || missing+=(wine64)
  if ((${#missing[@]})); then
    [ "$windows" = required ] &&
      die "the Windows tools are missing (${missing[*]}); bash scripts/windows-packages.sh installs them"
    log "no Windows artifacts: ${missing[*]} missing (bash scripts/windows-packages.sh installs them)"
    return
  fi
  t=$SECONDS
  bash scripts/windows.sh --build >"$work/windows.log" 2>&1 ||
    { tail -n 40 "$work/windows.log" >&2; die "the Windows build failed (log above)"; }
  for arch in x86 x64; do
    same "build/windows-$arch/eOlvestraSOAP.dll's version resource" dll "build/windows-$arch/eOlvestraSOAP.dll"
    local msi=build/windows-installer/eOlvestraSOAP-$version-$arch.msi
    [ -f "$msi" ] || die "$msi is missing: the installer packages have another version"
    same "$msi" msi "$msi"
    cp "$msi" "$dist/"
    mkdir -p "$work/kit"
    cp -a "build/windows-$arch/kit" "$work/kit/$arch"
    mkdir -p "$work/debug/$arch"
    cp "build/windows-$arch/eOlvestraSOAP.dll" "build/windows-$arch/eOlvestraSOAP.dll.debug" "$work/debug/$arch/"
  done
  (cd "$work/kit" && zip -qrX "$dist/eOlvestraSOAP-$version-windows-kit.zip" x86 x64)
  (cd "$work/debug" && zip -qrX "$dist/eOlvestraSOAP-$version-windows-debug.zip" x86 x64)
  log "Windows installer packages and kit ($(since "$t"))"
}
[ "$windows" = no ] || windows_artifacts

(cd "$dist" && sha256sum -- * >SHA256SUMS)

t=$SECONDS
bash tests/release/debian.sh "$dist" "$source" || die "the installed Debian packages failed their test"
log "Debian packages and Python wheel installed and tested ($(since "$t"))"
if compgen -G "$dist/*.msi" >/dev/null; then
  t=$SECONDS
  bash tests/release/windows.sh "$dist" || die "the Windows artifacts failed their test"
  log "Windows artifacts installed and tested ($(since "$t"))"
fi
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || die "dist/ changed while being tested"
rm -rf "$root/dist"
mv "$dist" "$root/dist"
log "dist/ ready ($(since "$start")):"
(cd "$root/dist" && ls -l)
