#!/usr/bin/env bash
# Builds the third-party libraries of the Windows DLL for one architecture from Debian's
# source packages: static zlib (Debian's MinGW build), libxml2 without iconv, libzip,
# libdeflate (static, its own Makefile), libcurl with Schannel (HTTP and HTTPS only) and GoogleTest for the cross-built suites.
#   scripts/windows-libs.sh i686|x86_64      builds what is missing, prints the prefix
#   scripts/windows-libs.sh --prefix ARCH    prints the prefix only
# The prefix lies outside the checkout (cmake/mingw/Prefix.cmake names it), keyed by this
# script, its patches and the toolchain files; the verified sources are shared by both
# architectures.
# Needs what scripts/windows-packages.sh installs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

print_only=0
if [ "${1:-}" = --prefix ]; then print_only=1; shift; fi
case "${1:-}" in
  i686 | x86) triplet=i686-w64-mingw32 ;;
  x86_64 | x64) triplet=x86_64-w64-mingw32 ;;
  *) echo "usage: $0 [--prefix] i686|x86_64" >&2; exit 2 ;;
esac
prefix=$(cmake -DTRIPLET=$triplet -P "$root/cmake/mingw/Prefix.cmake")
if ((print_only)); then echo "$prefix"; exit 0; fi

cache=$(dirname "$(dirname "$prefix")")
srcdir=$cache/sources
aptdir=$cache/apt
work=$prefix.work
jobs=${JOBS:-$(nproc)}
toolchain=$root/cmake/mingw/${triplet%%-*}.cmake
log() { echo "[windows-libs $triplet] $*" >&2; }

# Upstream versions the build options below were written for.
declare -A upstream=([libxml2]=2.9.14 [libzip]=1.7.3 [libdeflate]=1.14 [curl]=7.88.1)
# mingw-w64's source carries the .idl files and stdole2.tlb that widl needs; no binary
# package ships them.
source_packages=(libxml2 libzip libdeflate curl mingw-w64)

# ---------------------------------------------------------------- sources, checked
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
maintainers=(/usr/share/keyrings/debian-keyring.gpg /usr/share/keyrings/debian-maintainers.gpg
  /usr/share/keyrings/debian-nonupload.gpg)
# A private apt state with a deb-src entry; the machine's /etc/apt stays as it is.
apt_opts=(-o Dir::Etc::sourcelist=/dev/null -o Dir::Etc::sourceparts="$aptdir/sources.list.d"
  -o Dir::State::Lists="$aptdir/lists" -o Dir::Cache="$aptdir/cache"
  -o APT::Sandbox::User=root -o Debug::NoLocking=1)

archive_uri() {
  local uri
  uri=$(awk '/^URIs:/{print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
  [ -n "$uri" ] || uri=$(awk '$1=="deb"{for(i=2;i<=NF;i++) if ($i ~ /:\/\//) {print $i; exit}}' \
    /etc/apt/sources.list 2>/dev/null || true)
  [ -n "$uri" ] || { log "no Debian archive in /etc/apt to fetch sources from"; exit 1; }
  echo "$uri"
}

sources_present() {
  local p
  for p in "${source_packages[@]}"; do compgen -G "$srcdir/${p}_*.dsc" >/dev/null || return 1; done
  [ -f "$srcdir/.verified" ]
}

fetch_sources() {
  if sources_present; then return 0; fi
  log "fetching Debian source packages"
  local suite
  suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
  rm -rf "$aptdir" "$srcdir"
  mkdir -p "$aptdir/sources.list.d" "$aptdir/lists/partial" "$aptdir/cache/archives/partial" "$srcdir"
  cat >"$aptdir/sources.list.d/debian-src.sources" <<EOF
Types: deb-src
URIs: $(archive_uri)
Suites: $suite
Components: main
Signed-By: $keyring
EOF
  apt-get "${apt_opts[@]}" -qq update
  (cd "$srcdir" && apt-get "${apt_opts[@]}" -qq source --download-only "${source_packages[@]}" \
    >"$srcdir/fetch.log" 2>&1) || { cat "$srcdir/fetch.log" >&2; exit 1; }
  verify_sources "$suite"
  touch "$srcdir/.verified"
}

# The chain of trust, checked here in full although apt checks it on download: archive key ->
# InRelease -> Sources index -> each .dsc -> each file it lists; and the maintainer's own
# signature on each .dsc.
verify_sources() {
  local suite=$1 inrelease index want sum dsc name
  inrelease=$(ls "$aptdir"/lists/*_dists_"${suite}"_InRelease)
  gpgv --keyring "$keyring" "$inrelease" 2>&1 | grep -q "Good signature" ||
    { log "InRelease: signature not valid"; exit 1; }
  index=$(ls "$aptdir"/lists/*_dists_"${suite}"_main_source_Sources*)
  want=$(awk '/^SHA256:/{f=1;next} /^[A-Z]/{f=0} f && $3=="main/source/Sources"{print $1}' "$inrelease")
  case "$index" in
    *.lz4) sum=$(lz4cat "$index" | sha256sum) ;;
    *.xz) sum=$(xzcat "$index" | sha256sum) ;;
    *.gz) sum=$(zcat "$index" | sha256sum) ;;
    *) sum=$(sha256sum <"$index") ;;
  esac
  [ "${sum%% *}" = "$want" ] || { log "Sources index does not match InRelease"; exit 1; }
  for dsc in "$srcdir"/*.dsc; do
    name=$(basename "$dsc")
    want=$(apt-get "${apt_opts[@]}" source --print-uris "${name%%_*}" 2>/dev/null |
      awk -v f="$name" '$2==f{print $4}' | sed 's/^SHA256://')
    sum=$(sha256sum "$dsc")
    [ -n "$want" ] && [ "${sum%% *}" = "$want" ] || { log "$name: not the one the signed index lists"; exit 1; }
    (cd "$srcdir" && awk '/^Checksums-Sha256:/{f=1;next} /^[^ ]/{f=0} f{print $1"  "$3}' "$name" |
      sha256sum -c --quiet) || { log "$name: a file it lists does not match"; exit 1; }
    gpgv $(printf -- '--keyring %s ' "${maintainers[@]}") "$dsc" >/dev/null 2>&1 ||
      { log "$name: maintainer signature not valid"; exit 1; }
    log "verified $name"
  done
}

# dpkg-source checks the signature and the checksums once more and applies Debian's patches.
unpack() {
  local package=$1 dsc dir
  dsc=$(ls "$srcdir/${package}"_*.dsc | head -1)
  dir=$work/src-$(basename "$dsc" .dsc)
  if [ ! -f "$dir/.unpacked" ]; then
    rm -rf "$dir"
    dpkg-source --require-valid-signature -x "$dsc" "$dir" >"$dir.log" 2>&1 ||
      { cat "$dir.log" >&2; exit 1; }
    if [ "$package" = curl ]; then
      # Debian's last two patches only rename the library for its GnuTLS and NSS flavours.
      (cd "$dir" && patch -s -R -p1 <debian/patches/99_nss.patch &&
        patch -s -R -p1 <debian/patches/90_gnutls.patch)
    fi
    # Our own fixes, each with the reason at its head (scripts/patches/PACKAGE-*.patch).
    local fix
    for fix in "$root"/scripts/patches/"$package"-*.patch; do
      [ -f "$fix" ] || continue
      (cd "$dir" && patch -s -p1 --no-backup-if-mismatch <"$fix") ||
        { log "$(basename "$fix") does not apply"; exit 1; }
    done
    touch "$dir/.unpacked"
  fi
  echo "$dir"
}

source_version() { basename "$(ls "$srcdir/${1}"_*.dsc | head -1)" .dsc | cut -d_ -f2; }

# ---------------------------------------------------------------- components
# component NAME VERSION OPTIONS FUNCTION: builds unless built with the same version and options.
component() {
  local name=$1 version=$2 options=$3 build=$4 stamp want
  stamp=$prefix/.stamps/$name
  want="$name $version $(sha256sum <<<"$options" | cut -c1-16)"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then return 0; fi
  log "$name $version: building"
  local start=$SECONDS
  "$build"
  mkdir -p "$prefix/.stamps"
  echo "$want" >"$stamp"
  log "$name $version: built in $((SECONDS - start)) s"
}

cmake_build() {  # cmake_build SOURCE BUILD_DIR CMAKE_ARGS...
  local source=$1 build=$2
  shift 2
  rm -rf "$build"
  cmake -S "$source" -B "$build" -G Ninja -Wno-dev -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DEOLV_WINDEPS_PREFIX="$prefix" -DEOLV_WINDEPS_BUILDING=ON -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=OFF \
    -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a" "$@" \
    >"$build.log" 2>&1 || { tail -40 "$build.log" >&2; exit 1; }
  { cmake --build "$build" -j "$jobs" && cmake --install "$build"; } >>"$build.log" 2>&1 ||
    { tail -40 "$build.log" >&2; exit 1; }
}

build_idl() {
  local tarball target=$prefix/share/mingw-w64-idl
  tarball=$(ls "$srcdir"/mingw-w64_*.orig.tar.* | grep -v '\.asc$' | head -1)
  rm -rf "$work/idl" "$target"
  mkdir -p "$work/idl" "$target"
  tar -xf "$tarball" -C "$work/idl" --wildcards '*/mingw-w64-headers/include/*.idl' \
    '*/mingw-w64-headers/tlb/stdole2.tlb'
  mv "$work"/idl/*/mingw-w64-headers/include "$target/include"
  mv "$work"/idl/*/mingw-w64-headers/tlb "$target/tlb"
  rm -rf "$work/idl"
}

# Only the static archive goes into the prefix, so nothing can link zlib's DLL by accident.
build_zlib() {
  install -d "$prefix/include" "$prefix/lib/pkgconfig"
  install -m644 /usr/$triplet/include/zlib.h /usr/$triplet/include/zconf.h "$prefix/include/"
  install -m644 /usr/$triplet/lib/libz.a "$prefix/lib/"
  sed "s|^prefix=.*|prefix=$prefix|" /usr/$triplet/lib/pkgconfig/zlib.pc >"$prefix/lib/pkgconfig/zlib.pc"
}

# LIBXML_STATIC also while compiling libxml2 itself: 2.9.14 sets it for users only, so its
# objects otherwise carry dllexport and every DLL linking it re-exports all xml* functions.
libxml2_options="-DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_ICU=OFF -DLIBXML2_WITH_LZMA=OFF
 -DLIBXML2_WITH_ZLIB=OFF -DLIBXML2_WITH_PYTHON=OFF -DLIBXML2_WITH_HTTP=OFF -DLIBXML2_WITH_FTP=OFF
 -DLIBXML2_WITH_MODULES=OFF -DLIBXML2_WITH_TESTS=OFF -DLIBXML2_WITH_PROGRAMS=OFF
 -DLIBXML2_WITH_THREADS=ON -DCMAKE_C_FLAGS=-DLIBXML_STATIC"
build_libxml2() {
  # shellcheck disable=SC2086
  cmake_build "$(unpack libxml2)" "$work/libxml2" $libxml2_options
}

libzip_options="-DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_COMMONCRYPTO=OFF
 -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=ON
 -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF"
build_libzip() {
  # shellcheck disable=SC2086
  cmake_build "$(unpack libzip)" "$work/libzip" $libzip_options
  # 1.7.3's package file has its find_dependency(ZLIB) commented out.
  sed -i 's|^#include(CMakeFindDependencyMacro)|include(CMakeFindDependencyMacro)|;
    s|^#find_dependency(ZLIB::ZLIB)|find_dependency(ZLIB)|' "$prefix/lib/cmake/libzip/libzip-config.cmake"
}

# The static library alone, built by its Makefile; on MinGW it names it libdeflatestatic.lib.
libdeflate_options="static"
build_libdeflate() {
  local dir
  dir=$(unpack libdeflate)
  { make -C "$dir" -j "$jobs" CC=$triplet-gcc-posix AR=$triplet-ar CFLAGS=-O2 libdeflatestatic.lib &&
    install -d "$prefix/include" "$prefix/lib" &&
    install -m644 "$dir/libdeflate.h" "$prefix/include/" &&
    install -m644 "$dir/libdeflatestatic.lib" "$prefix/lib/libdeflate.a"; } >"$work/libdeflate.log" 2>&1 ||
    { tail -40 "$work/libdeflate.log" >&2; exit 1; }
}

curl_options="-DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_WINDOWS_SSPI=ON -DHTTP_ONLY=ON
 -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF
 -DCURL_USE_LIBPSL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DUSE_NGHTTP2=OFF
 -DCURL_ZLIB=ON -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DENABLE_ARES=OFF -DCURL_CA_BUNDLE=none
 -DCURL_CA_PATH=none -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF
 -DPICKY_COMPILER=OFF -DENABLE_UNICODE=ON"
# ENABLE_UNICODE: file names such as the CA file's are UTF-8 and reach Windows as wide text.
build_curl() {
  # shellcheck disable=SC2086
  cmake_build "$(unpack curl)" "$work/curl" $curl_options
}

# Debian's googletest package ships the sources in /usr/src/googletest, checked by apt.
googletest_options="-DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=OFF"
build_googletest() {
  # shellcheck disable=SC2086
  cmake_build /usr/src/googletest "$work/googletest" $googletest_options
}

# ---------------------------------------------------------------- main
command -v $triplet-g++-posix >/dev/null ||
  { log "$triplet-g++-posix is missing: run scripts/windows-packages.sh"; exit 1; }
[ -d /usr/src/googletest ] || { log "/usr/src/googletest is missing: run scripts/windows-packages.sh"; exit 1; }
mkdir -p "$work"
# Everyone's builds on this machine share the cache: one build of a prefix at a time, and
# the sources, which both architectures share, read under a shared lock for the whole build
# and fetched again only under an exclusive one, so no build's sources vanish under it.
exec 8>"$prefix.lock"
flock 8
exec 9>"$cache/.lock"
flock -s 9
if ! sources_present; then
  flock -u 9
  flock 9
  fetch_sources
  flock -s 9
fi
for p in "${!upstream[@]}"; do
  case "$(source_version "$p")" in
    "${upstream[$p]}"*) ;;
    *) log "$p: options written for ${upstream[$p]}, found $(source_version "$p")"; exit 1 ;;
  esac
done
component idl "$(source_version mingw-w64)" "idl stdole2" build_idl
component zlib "$(dpkg-query -W -f='${Version}' libz-mingw-w64-dev)" "static" build_zlib
component libxml2 "$(source_version libxml2)" "$libxml2_options" build_libxml2
component libzip "$(source_version libzip)" "$libzip_options" build_libzip
component libdeflate "$(source_version libdeflate)" "$libdeflate_options" build_libdeflate
component curl "$(source_version curl)" "$curl_options" build_curl
component googletest "$(dpkg-query -W -f='${Version}' googletest)" "$googletest_options" build_googletest
rm -rf "$work"
echo "$prefix"
