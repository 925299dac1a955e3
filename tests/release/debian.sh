#!/usr/bin/env bash
# The Debian packages and the Python wheel of dist/, as a user of a fresh Debian system gets
# them: a minimal root of this system's release, bootstrapped from its own apt sources with
# mmdebstrap, where apt installs the packages and pulls in what they depend on; then
# tests/release/in-root.sh uses them and takes them out again.
#   tests/release/debian.sh DIST SOURCE   (SOURCE: the unpacked source archive)
# The bootstrapped root is cached as a tarball under ~/.cache/eolvestra-debroot, keyed by
# what goes into it (release, apt sources, package list); each run unpacks a fresh copy,
# and the packages apt fetches are kept beside it.
set -euo pipefail
dist=$(cd "${1:?usage: $0 DIST SOURCE}" && pwd)
source=$(cd "${2:?usage: $0 DIST SOURCE}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
log() { echo "debian-test: $*"; }
since() { echo "$((SECONDS - $1)) s"; }
[ "$(id -u)" -eq 0 ] || { echo "debian-test: needs root (chroot, mounts)" >&2; exit 1; }

# What the test itself needs in the root: compilers and build tools for the consumers,
# Python for the wheel, unzip for the packs of the exchange.
tools=(g++ make cmake pkg-config python3-venv unzip)
. /etc/os-release
suite=${VERSION_CODENAME:?/etc/os-release names no release}
sources=()
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list; do
  [ -s "$file" ] && sources+=("$file")
done
((${#sources[@]})) || { echo "debian-test: this system has no apt sources" >&2; exit 1; }
key=$( { echo "$suite ${tools[*]}"; mmdebstrap --version; cat "${sources[@]}"; } | sha256sum | cut -c1-16)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/eolvestra-debroot
base=$cache/$suite-$key.tar
mkdir -p "$cache/archives"

t=$SECONDS
exec {lock}>"$cache/lock"
flock "$lock"
if [ ! -f "$base" ]; then
  log "bootstrapping a $suite root (once for this key)"
  rm -rf "$base.new"
  mmdebstrap --quiet --variant=apt --include="$(IFS=,; echo "${tools[*]}")" \
    --skip=cleanup/apt/lists --format=tar "$suite" "$base.new" "${sources[@]}"
  mv -T "$base.new" "$base"
fi
flock -u "$lock"
log "base root $(basename "$base") ($(since "$t"))"

root=$(mktemp -d)
cleanup() { rm -rf "$root"; }
trap cleanup EXIT
t=$SECONDS
tar -xf "$base" -C "$root"
install -d -m 0755 "$root/tmp/release"
cp "$dist"/*.deb "$dist"/*.whl "$dist"/eolvestrasoap-*.tar.gz "$root/tmp/release/"
cp -r "$source/python/tests" "$root/tmp/release/python-tests"
cp -r "$source/tests/consumer/project" "$root/tmp/release/consumer"
cp -r "$source/examples" "$root/tmp/release/examples"
install -d "$root/tmp/release/scripts"
cp "$source/scripts/exchange.sh" "$source/scripts/sandbox-start.sh" "$here/in-root.sh" "$root/tmp/release/scripts/"
chmod -R a+rX "$root/tmp/release"
cp /etc/resolv.conf "$root/etc/resolv.conf"
version=$(dpkg-deb -f "$(ls "$dist"/libeolvestrasoap1_*.deb)" Version)
log "fresh root in $root ($(since "$t"))"

# A mount namespace of its own: the mounts go with it, however the run ends.
unshare --mount --pid --fork --kill-child -- bash -c '
  set -e
  root=$1 archives=$2
  mount --rbind /dev "$root/dev"
  mount -t proc proc "$root/proc"
  mount --bind "$archives" "$root/var/cache/apt/archives"
  exec chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
    LANG=C.UTF-8 bash /tmp/release/scripts/in-root.sh "$3"
' unshare "$root" "$cache/archives" "$version"
