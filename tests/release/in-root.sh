#!/usr/bin/env bash
# Inside the fresh root of tests/release/debian.sh, as root of that system: installs the
# packages with apt, uses each as its user would, removes them and checks that nothing of
# them is left.   in-root.sh VERSION   (the artifacts in /tmp/release)
set -euo pipefail
version=$1
here=/tmp/release
work=$(mktemp -d)
failed=0
# check WHAT COMMAND...: runs it apart, where set -e holds (it would not inside an if).
check() {
  local what=$1
  shift
  "$@" >"$work/out" 2>&1 &
  if wait $!; then
    echo "  ok    $what"
  else
    echo "  FAIL  $what"
    sed 's/^/        /' "$work/out"
    failed=1
  fi
}
export DEBIAN_FRONTEND=noninteractive
packages=()
for deb in "$here"/*.deb; do packages+=("$(dpkg-deb -f "$deb" Package)"); done

# Everything on the system but the places that change by themselves.
snapshot() {
  find / -xdev \( -path /proc -o -path /dev -o -path /tmp -o -path /root -o -path /run \
    -o -path /var/cache -o -path /var/lib/apt -o -path /var/lib/dpkg -o -path /var/log \
    -o -path /etc/ld.so.cache \) -prune -o -print | sort
}
snapshot >"$work/before"

apt-get update -qq
apt-get install -y -qq --no-install-recommends "$here"/*.deb >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; exit 1; }
dpkg-query -L "${packages[@]}" | sort -u >"$work/files"

versions() {
  eolvestra --version | tee /dev/stderr | grep -q "^eolvestra $version "
  eolvestra-sandbox --version | grep -qx "eolvestra-sandbox $version"
  [ "$(pkg-config --modversion eOlvestraSOAP)" = "$version" ]
}
check "eolvestra --version, eolvestra-sandbox --version, pkg-config: $version" versions
check "man pages" test -f /usr/share/man/man1/eolvestra.1.gz -a -f /usr/share/man/man1/eolvestra-sandbox.1.gz
check "an exchange: installed eolvestra against the installed sandbox" \
  bash "$here/scripts/exchange.sh" --installed "$work/exchange"

consumers() {
  local out=$work/consumers
  mkdir -p "$out"
  # shellcheck disable=SC2046
  gcc -Wall -Werror "$here/consumer/main.c" -o "$out/c" $(pkg-config --cflags --libs eOlvestraSOAP)
  "$out/c"
  # shellcheck disable=SC2046
  g++ -std=c++17 -Wall -Werror "$here/consumer/main.cpp" -o "$out/cpp" $(pkg-config --cflags --libs eOlvestraSOAP)
  "$out/cpp"
  # The static archive, with the libraries its .pc file requires.
  # shellcheck disable=SC2046
  g++ "$here/consumer/main.c" -x none -o "$out/static" $(pkg-config --cflags eOlvestraSOAP) \
    -l:libeOlvestraSOAP.a $(pkg-config --libs libcurl libxml-2.0 libzip libdeflate zlib) -pthread
  ! readelf -d "$out/static" | grep -q libeOlvestraSOAP
  "$out/static"
  cmake -S "$here/consumer" -B "$out/cmake" -G "Unix Makefiles" >/dev/null
  cmake --build "$out/cmake" >/dev/null
  "$out/cmake/consumer" && "$out/cmake/consumer_c"
}
check "consumers: pkg-config (C, C++), the static archive, find_package" consumers

python_wheel() {
  python3 -m venv "$work/venv"
  "$work/venv/bin/pip" install -q --no-index --disable-pip-version-check "$here"/eolvestrasoap-*.whl
  # The tests name the library they load; it is the package's.
  local library
  library=$(dpkg-query -L libeolvestrasoap1 | grep '/libeOlvestraSOAP\.so\.[0-9]*$')
  cd "$work" && EOLVESTRA_SANDBOX=/usr/bin/eolvestra-sandbox EOLVESTRA_LIBRARY=$library \
    "$work/venv/bin/python" -m unittest discover -s "$here/python-tests" -t "$here/python-tests"
}
check "Python wheel in a fresh venv: the package's tests against the installed sandbox" python_wheel
python_sdist() {
  python3 -m venv "$work/sdist-venv"
  "$work/sdist-venv/bin/pip" install -q --no-index --disable-pip-version-check "$here"/eolvestrasoap-*.tar.gz
  cd "$work" && "$work/sdist-venv/bin/python" -c \
    "import eolvestrasoap as eo, sys; v = eo.version_info()['version']; print(v); sys.exit(v != sys.argv[1])" "$version"
}
check "Python sdist in a fresh venv: the package loads the installed library" python_sdist

apt-get purge -y -qq "${packages[@]}" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; exit 1; }
apt-get autoremove --purge -y -qq >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; exit 1; }
left() {
  local known
  known=$(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${packages[@]}" 2>/dev/null || true)
  if grep -v '^un ' <<<"$known" | grep .; then return 1; fi
  while read -r path; do
    [ -d "$path" ] && [ ! -L "$path" ] && continue
    if [ -e "$path" ] || [ -L "$path" ]; then echo "left: $path"; return 1; fi
  done <"$work/files"
  snapshot >"$work/after"
  diff "$work/before" "$work/after"
}
check "removed: no package, no file of them, the system as before" left
exit "$failed"
