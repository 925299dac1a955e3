#!/usr/bin/env bash
# The COM server under Wine, headless: registration checked key by key, the C++ COM client,
# a C client of the public header, the VBScript and JScript suites against sandboxes on
# 127.0.0.1 over HTTP and HTTPS, the server certificate checks, packs passed between the
# DLL and the Linux library, unregistration, per-user registration and the two DLLs side by
# side. The 32-bit DLL runs in a win32 prefix, the 64-bit one in a win64 prefix with the
# 64-bit loader.
#   tests/windows/run.sh [BUILD_ROOT]   both architectures (BUILD_ROOT/windows-x86 and
#                                       windows-x64, default build/), in fresh prefixes made
#                                       and removed here
#   EOLV_BUILD=DIR EOLV_ARCH=x86|x64 EOLV_WINE=LOADER WINEPREFIX=PREFIX tests/windows/run.sh
#                                       one architecture in a fresh prefix made by the caller
#                                       (scripts/windows.sh); the x64 run also checks both
#                                       DLLs side by side when the 32-bit one can run
# The sandbox and the CLI come from the Linux build, build/release.
# Prints PASS/FAIL lines and "N passed, N failed"; exits 0 only when nothing failed.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
here=$root/tests/windows
if [ -n "${EOLV_ARCH:-}" ]; then
  one_arch=$EOLV_ARCH
  builds=$(cd "$EOLV_BUILD/.." && pwd)
  work=$EOLV_BUILD/com-tests
else
  one_arch=""
  builds=$(cd "${1:-$root/build}" && pwd)
  work=$builds/windows-com-tests
fi
linux=${EOLV_LINUX_BUILD:-$root/build/release}
sandbox=$linux/sandbox/eolvestra-sandbox
cli=$linux/tools/eolvestra/eolvestra
for program in "$sandbox" "$cli"; do
  [ -x "$program" ] || { echo "windows tests: $program is missing; build the release preset first" >&2; exit 1; }
done
rm -rf "$work" && mkdir -p "$work/logs"

# The module and the client of one architecture's build.
built() {
  local arch=$1 name=$2 dir=$builds/windows-$1 candidate
  for candidate in "$dir/$name" "$dir/src/$name" "$dir/tests/windows/$name"; do
    [ -f "$candidate" ] && { echo "$candidate"; return; }
  done
  echo "$dir/$name"
}

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko prompts
unset DISPLAY WAYLAND_DISPLAY
# With wine32 installed, plain `wine` runs the 32-bit programs even in a win64 prefix.
wine64=/usr/lib/wine/wine64
[ -x "$wine64" ] || wine64=$(command -v wine64 || true)
wine32=""
[ -x /usr/lib/wine/wine ] && wine32=/usr/lib/wine/wine

pass=0 fail=0 pids=() prefixes=()
ok() { pass=$((pass + 1)); echo "PASS $*"; }
bad() { fail=$((fail + 1)); echo "FAIL $*"; }
check() { local name=$1; shift; if "$@"; then ok "$name"; else bad "$name"; fi; }
winpath() { local p=$1; echo "Z:${p//\//\\}"; }
cleanup() {
  local pid prefix
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  for prefix in "${prefixes[@]}"; do
    WINEPREFIX=$prefix wineserver -k 2>/dev/null
    rm -rf "$prefix"
  done
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# run_suite NAME SENTINEL LOG DIR command...: runs the command in DIR; its own PASS/FAIL
# lines count, and it must exit 0 and, for scripts (cscript hides script errors), print its
# sentinel.
run_suite() {
  local name=$1 sentinel=$2 log=$3 dir=$4 rc
  shift 4
  (cd "$dir" && "$@") >"$log" 2>&1
  rc=$?
  grep -E '^(PASS|FAIL) ' "$log" | tr -d '\r' | sed "s#^\(PASS\|FAIL\) #\1 $name: #"
  pass=$((pass + $(grep -c '^PASS ' "$log")))
  fail=$((fail + $(grep -c '^FAIL ' "$log")))
  if [ $rc -ne 0 ] || { [ -n "$sentinel" ] && ! grep -q "$sentinel" "$log"; }; then
    bad "$name ended badly (exit $rc$([ -n "$sentinel" ] && ! grep -q "$sentinel" "$log" && echo ", no '$sentinel' line"); $log)"
  fi
}

# ---------------------------------------------------------------- the Linux side
user=ana tax=12345678
password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
(umask 077 && printf '%s:%s:%s\n' "$user" "$password" "$tax" >"$work/users")

certs=$work/certs
mkdir -p "$certs"
(
  cd "$certs"
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=eOlvestraSOAP test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout ca.key -out ca.pem
  openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout server.key -out server.csr
  printf 'subjectAltName=DNS:localhost\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n' >ext.cnf
  openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
    -extfile ext.cnf -out server.pem
  openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout ip.key -out ip.csr
  printf 'subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n' >ip.cnf
  openssl x509 -req -in ip.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
    -extfile ip.cnf -out ip.pem
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=localhost" \
    -addext "subjectAltName=DNS:localhost" -keyout self.key -out self.pem
) >"$work/logs/certs.log" 2>&1 || { echo "windows tests: openssl failed" >&2; exit 1; }

# start_sandbox NAME [--log-requests] [OPTIONS...]: a new sandbox, stopped when this script
# ends; its port is left in $port, its request log (when asked for) in
# logs/sandbox-NAME.err. (Not in a command substitution: the cleanup needs its pid.)
start_sandbox() {
  local name=$1 line="" i quiet=--quiet
  shift
  [ "${1:-}" = --log-requests ] && { quiet=""; shift; }
  "$sandbox" --listen 127.0.0.1:0 $quiet --users-file "$work/users" "$@" \
    >"$work/logs/sandbox-$name.out" 2>"$work/logs/sandbox-$name.err" &
  pids+=($!)
  for i in $(seq 100); do
    line=$(head -n 1 "$work/logs/sandbox-$name.out" 2>/dev/null)
    case "$line" in "listening on "*) port=${line##*:}; return 0 ;; esac
    sleep 0.1
  done
  echo "windows tests: the $name sandbox did not start" >&2
  exit 1
}
start_sandbox http
http_port=$port
start_sandbox https --tls-cert "$certs/server.pem" --tls-key "$certs/server.key"
https_port=$port
start_sandbox untrusted --tls-cert "$certs/self.pem" --tls-key "$certs/self.key"
untrusted_port=$port
# Its certificate names the address 127.0.0.1 only; its log shows which requests arrived.
start_sandbox ip --log-requests --tls-cert "$certs/ip.pem" --tls-key "$certs/ip.key"
ip_port=$port

# ---------------------------------------------------------------- registry checks
# reg_value LOADER KEY [NAME]: the REG_SZ data of a value (the default one without NAME).
reg_value() {
  local loader=$1 key=$2 name=${3:-}
  local what=(/ve)
  [ -n "$name" ] && what=(/v "$name")
  # A query that fails outright is asked again: under load Wine's reg once came back empty
  # for a key that the next query found.
  local out attempt
  for attempt in 1 2 3; do
    out=$("$loader" reg query "$key" "${what[@]}" ${REG_VIEW:-} 2>/dev/null) && break
  done
  tr -d '\r' <<<"$out" | sed -n 's/.*  REG_SZ *//p' | head -n 1
}
reg_has() { "$1" reg query "$2" >/dev/null 2>&1; }

libid=$(sed -n 's/^EOLV_LIBRARY("eOlvestraSOAP", "[^"]*", "\([^"]*\)".*/\1/p' "$root/src/surface/Interfaces.def")
# The coclasses: the two of the library interface and the diagnostics object for scripts.
kinds=(Func Pack Diagnostics)
declare -A clsid iid progid=([Func]=eOlvestraSOAP.eOlvestraFunc [Pack]=eOlvestraSOAP.eOlvestraPack
  [Diagnostics]=eOlvestraSOAP.eOlvestraDiagnostics)
for kind in "${kinds[@]}"; do
  # The description wraps the interface row: read it as one line.
  row=$(tr -d '\n' <"$root/src/surface/Interfaces.def" |
    grep -oE "EOLV_(INTERFACE|SCRIPT_OBJECT)\($kind,[^)]*\)")
  iid[$kind]=$(sed 's/.*"IeOlvestra[A-Za-z]*", *"\([^"]*\)".*/\1/' <<<"$row")
  clsid[$kind]=$(sed 's/.*"eOlvestra[A-Za-z]*", *"\({[^"]*}\)".*/\1/' <<<"$row")
done

# check_registered TAG LOADER ROOT DLL: the keys of both coclasses under ROOT.
check_registered() {
  local tag=$1 loader=$2 classes=$3 dll=$4 kind key server
  server=$(winpath "$dll")
  for kind in "${kinds[@]}"; do
    key="$classes\\CLSID\\${clsid[$kind]}"
    check "$tag $kind: CLSID key, empty default" \
      test "$(reg_has "$loader" "$key" && echo yes)-$(reg_value "$loader" "$key")" = "yes-"
    check "$tag $kind: InprocServer32 is the module's path" \
      test "$(reg_value "$loader" "$key\\InprocServer32")" = "$server"
    check "$tag $kind: ThreadingModel Apartment" \
      test "$(reg_value "$loader" "$key\\InprocServer32" ThreadingModel)" = Apartment
    check "$tag $kind: ProgID" test "$(reg_value "$loader" "$key\\ProgID")" = "${progid[$kind]}"
    check "$tag $kind: Version 1.0" test "$(reg_value "$loader" "$key\\Version")" = 1.0
    check "$tag $kind: TypeLib" test "$(reg_value "$loader" "$key\\TypeLib")" = "$libid"
    check "$tag $kind: the ProgID key, empty default" \
      test "$(reg_has "$loader" "$classes\\${progid[$kind]}" && echo yes)-$(reg_value "$loader" "$classes\\${progid[$kind]}")" = "yes-"
    check "$tag $kind: the ProgID's Clsid" \
      test "$(reg_value "$loader" "$classes\\${progid[$kind]}\\Clsid")" = "${clsid[$kind]}"
  done
}

check_unregistered() {
  local tag=$1 loader=$2 classes=$3 kind
  for kind in "${kinds[@]}"; do
    check "$tag $kind: CLSID key removed" bash -c "! $loader reg query '$classes\\CLSID\\${clsid[$kind]}' >/dev/null 2>&1"
    check "$tag $kind: ProgID key removed" bash -c "! $loader reg query '$classes\\${progid[$kind]}' >/dev/null 2>&1"
  done
}

# packs_read_on_linux TAG DIR LOG: packs the DLL wrote, read and rewritten by the Linux
# library.
packs_read_on_linux() {
  local tag=$1 dir=$2 log=$3
  entries() { python3 -c 'import sys, zipfile; print(" ".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' "$1" 2>/dev/null; }
  (cd "$dir" && "$cli" setPackFN vbs-pack.zip + getPackFN linux-from-vbs.zip \
    + setHalcomPackFN vbs-halcom.zip + getHalcomPackFN linux-from-vbs-halcom.zip) \
    >"$log" 2>&1
  check "[$tag] a pack written by the DLL reads on Linux, whole" \
    test "$(entries "$dir/linux-from-vbs.zip")" = "delivery-note.txt envelope.xml invoice.xml scan.pdf"
  check "[$tag] its document is octet for octet the file" \
    bash -c "unzip -p '$dir/linux-from-vbs.zip' invoice.xml | cmp -s - '$root/examples/invoice.xml'"
  check "[$tag] a Halcom pack written by the DLL reads on Linux" \
    test "$(entries "$dir/linux-from-vbs-halcom.zip")" = "envelope.xml invoice.xml scan.pdf"
  check "[$tag] the pack written on Linux, read and rewritten by the DLL" \
    test "$(entries "$dir/vbs-repack.zip")" = "envelope.xml invoice.xml scan.pdf"
  check "[$tag] no message from the Linux library while reading them" test ! -s "$log"
}

# has_lines TEXT PATTERN...: every pattern matches a line of the text.
has_lines() {
  local text=$1 pattern
  shift
  for pattern in "$@"; do grep -q -- "$pattern" <<<"$text" || return 1; done
}

# deployment_settings TAG LOADER DIR LOG: settings from the environment, then HKCU, then
# HKLM, the first one that can be used winning; a value that is not used is reported, in
# CR LF lines where Messages says, and the next one in the order is used.
deployment_settings() {
  local tag=$1 loader=$2 dir=$3 log=$4 probe=$work/version.vbs out
  printf '%s\r\n' 'On Error Resume Next' 'Set f = CreateObject("eOlvestraSOAP.eOlvestraFunc")' \
    'f.version r' 'If Err.Number = 0 Then WScript.Echo "VERSION " & r Else WScript.Echo "ERROR " & Err.Description' \
    >"$probe"
  version() { (cd "$dir" && env -u EOLVESTRA_TEST_HOST "$@" "$loader" cscript //nologo "$(winpath "$probe")" 2>&1 | tr -d '\r'); }
  local machine='HKLM\Software\eOlvestraSOAP' user='HKCU\Software\eOlvestraSOAP'
  "$loader" reg add "$machine" /v TestHost /d 127.0.0.1:1 /f >/dev/null 2>&1
  out=$(version)
  check "[$tag] settings: the test host from HKLM" grep -q "^ERROR .*127.0.0.1:1" <<<"$out"
  "$loader" reg add "$user" /v TestHost /d "127.0.0.1:$http_port" /f >/dev/null 2>&1
  out=$(version)
  check "[$tag] settings: HKCU wins over HKLM" grep -q "^VERSION eolvestra-sandbox" <<<"$out"
  "$loader" reg add "$machine" /v TestHost /d "127.0.0.1:$http_port" /f >/dev/null 2>&1
  "$loader" reg add "$user" /v TestHost /d "no host/" /f >/dev/null 2>&1
  out=$(version EOLVESTRA_MESSAGES=stderr)
  check "[$tag] settings: a bad HKCU value is reported and the HKLM one used" \
    has_lines "$out" '^VERSION eolvestra-sandbox' 'HKEY_CURRENT_USER.*TestHost is not used'
  "$loader" reg add "$user" /v TestHost /d 127.0.0.1:1 /f >/dev/null 2>&1
  out=$(version EOLVESTRA_TEST_HOST=127.0.0.1:$http_port)
  check "[$tag] settings: the environment wins over the registry" grep -q "^VERSION eolvestra-sandbox" <<<"$out"
  "$loader" reg add "$user" /v ConnectTimeout /d soon /f >/dev/null 2>&1
  "$loader" reg add "$user" /v MaxTime /t REG_DWORD /d 60 /f >/dev/null 2>&1
  "$loader" reg add "$user" /v Messages /d "$(winpath "$log-messages.txt")" /f >/dev/null 2>&1
  out=$(version -u EOLVESTRA_MESSAGES EOLVESTRA_TEST_HOST=127.0.0.1:$http_port)
  check "[$tag] settings: a value that is not used is reported where Messages says, the rest apply" \
    bash -c "grep -q '^VERSION eolvestra-sandbox' <<<'$out' && grep -q \"ConnectTimeout is not used: 'soon' is not a number of seconds\" '$log-messages.txt' && ! grep -q MaxTime '$log-messages.txt'"
  check "[$tag] settings: the messages file's lines end in CR LF" \
    bash -c "[ -s '$log-messages.txt' ] && [ \$(grep -c \$'\\r\$' '$log-messages.txt') -eq \$(wc -l <'$log-messages.txt') ]"
  "$loader" reg delete "$user" /f >/dev/null 2>&1
  "$loader" reg delete "$machine" /f >/dev/null 2>&1
  echo "$out" >"$log-settings.log"
}

# trace_setting TAG LOADER DIR LOG: a trace file named by the environment, then by the
# registry, gets the login's exchange with its password and session identifier masked.
trace_setting() {
  local tag=$1 loader=$2 dir=$3 log=$4 probe=$work/login.vbs out trace where
  printf '%s\r\n' 'Set f = CreateObject("eOlvestraSOAP.eOlvestraFunc")' \
    'f.login WScript.Arguments(0), WScript.Arguments(1), guid' 'WScript.Echo "GUID " & guid' >"$probe"
  for where in environment registry; do
    trace=$log-trace-$where.log
    rm -f "$trace"
    if [ $where = registry ]; then
      "$loader" reg add 'HKCU\Software\eOlvestraSOAP' /v TraceFile /d "$(winpath "$trace")" /f >/dev/null 2>&1
      out=$(cd "$dir" && env -u EOLVESTRA_TRACE_FILE EOLVESTRA_TEST_HOST=127.0.0.1:$http_port \
        "$loader" cscript //nologo "$(winpath "$probe")" "$user" "$password" 2>&1 | tr -d '\r')
      "$loader" reg delete 'HKCU\Software\eOlvestraSOAP' /f >/dev/null 2>&1
    else
      out=$(cd "$dir" && env EOLVESTRA_TRACE_FILE="$(winpath "$trace")" EOLVESTRA_TEST_HOST=127.0.0.1:$http_port \
        "$loader" cscript //nologo "$(winpath "$probe")" "$user" "$password" 2>&1 | tr -d '\r')
    fi
    local guid
    guid=$(sed -n 's/^GUID //p' <<<"$out")
    check "[$tag] trace file from the $where: the login's request and answer" \
      bash -c "[ -n '$guid' ] && grep -q '^> POST ' '$trace' && grep -q '<[a-zA-Z0-9]*:*login' '$trace' && grep -q '^< HTTP/1.1 200' '$trace'"
    check "[$tag] trace file from the $where: neither the password nor the session identifier" \
      bash -c "[ -s '$trace' ] && [ -n '$guid' ] && ! grep -qF -e '$password' -e '$guid' '$trace'"
  done
  # A file that cannot be opened is reported; the login goes on without a trace.
  out=$(cd "$dir" && env EOLVESTRA_TRACE_FILE="$(winpath "$work/no-such-folder/trace.log")" \
    EOLVESTRA_MESSAGES="$(winpath "$log-trace-messages.txt")" EOLVESTRA_TEST_HOST=127.0.0.1:$http_port \
    "$loader" cscript //nologo "$(winpath "$probe")" "$user" "$password" 2>&1 | tr -d '\r')
  check "[$tag] trace file that cannot be opened: reported, and the login still works" \
    bash -c "grep -q '^GUID .' <<<'$out' && grep -q 'EOLVESTRA_TRACE_FILE is not used: Cannot open trace file' '$log-trace-messages.txt'"
}

# tls_checks TAG ARCH LOADER DIR LOG: the server's certificate checked by the system's chain
# engine before a request leaves, with no CA file too; a root added to the machine's store
# is trusted from then on; an address host is matched against the certificate's addresses.
tls_checks() {
  local tag=$1 arch=$2 loader=$3 dir=$4 log=$5 path ca
  path=$(winpath "$(dirname "$(built "$arch" eOlvestraSOAP.dll)")")
  ca=$(winpath "$certs/ca.pem")
  local arrived
  arrived=$(grep -c ' version ' "$work/logs/sandbox-ip.err" 2>/dev/null)
  run_suite "[$tag TLS]" " 0 failed" "$log-tls.log" "$dir" env WINEPATH="$path" \
    "$loader" "$(winpath "$(built "$arch" TlsClient.exe)")" \
    "self-signed, no CA file: refused" "localhost:$untrusted_port" "no trusted root" - \
    "from a root not in the store, no CA file: refused" "localhost:$https_port" "trusted root" - \
    "for 127.0.0.1 only, asked as localhost, no CA file: refused" "localhost:$ip_port" "is not trusted" - \
    "its address in the certificate, with the CA file" "127.0.0.1:$ip_port" accepted "$ca" \
    "an address not in the certificate, with the CA file: refused" "127.0.0.1:$https_port" \
    "not issued for the address 127.0.0.1" "$ca" \
    "another name than the certificate's, with the CA file: refused" "localhost:$ip_port" \
    "issued for another name than 'localhost'" "$ca"
  check "[$tag] TLS: refused servers got no request, the accepted one did" \
    test "$(grep -c ' version ' "$work/logs/sandbox-ip.err")" -eq $((${arrived:-0} + 1))
  check "[$tag] TLS: the test root added to the machine's trusted store" \
    "$loader" "$(winpath "$(built "$arch" TrustRoot.exe)")" "$ca"
  run_suite "[$tag TLS, root trusted]" " 0 failed" "$log-tls-trusted.log" "$dir" env WINEPATH="$path" \
    "$loader" "$(winpath "$(built "$arch" TlsClient.exe)")" \
    "its name in the certificate, no CA file" "localhost:$https_port" accepted - \
    "its address in the certificate, no CA file" "127.0.0.1:$ip_port" accepted - \
    "an address not in the certificate, no CA file: refused" "127.0.0.1:$https_port" \
    "not issued for the address 127.0.0.1" - \
    "another name than the certificate's, no CA file: refused" "localhost:$ip_port" \
    "issued for another name than 'localhost'" - \
    "self-signed, still refused" "localhost:$untrusted_port" "no trusted root" -
}

# ---------------------------------------------------------------- one architecture
# run_arch ARCH PREFIX_KIND LOADER PREFIX: a prefix that does not exist yet is made here.
run_arch() {
  local arch=$1 kind=$2 loader=$3 tag="$2/$1"
  local dll client
  dll=$(built "$arch" eOlvestraSOAP.dll)
  client=$(built "$arch" ComClient.exe)
  local dir=$work/files-$arch log=$work/logs/$kind-$arch
  [ -f "$dll" ] && [ -f "$client" ] || { bad "[$tag] $dll or $client is missing"; return; }
  export WINEPREFIX=$4
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    prefixes+=("$WINEPREFIX")
    WINEARCH=$kind "$loader" wineboot --init >"$log-wineboot.log" 2>&1
    wineserver -w
  fi
  mkdir -p "$dir" && cp "$root"/examples/* "$dir/"
  (cd "$dir" && "$cli" setEnvelopeFN envelope.xml + getPackFN linux-pack.zip) >"$log-linux-pack.log" 2>&1 ||
    bad "[$tag] the Linux CLI did not write linux-pack.zip"

  check "[$tag] regsvr32" "$loader" regsvr32 /s "$(winpath "$dll")"
  check_registered "[$tag]" "$loader" HKCR "$dll"
  check "[$tag] the type library registered" reg_has "$loader" "HKCR\\TypeLib\\$libid\\1.0"
  check "[$tag] its interfaces registered for marshalling" reg_has "$loader" "HKCR\\Interface\\${iid[Func]}"

  # A dead test host in the environment: the client's setting call must win over it.
  run_suite "[$tag client]" " 0 failed" "$log-client.log" "$dir" env EOLVESTRA_TEST_HOST=127.0.0.1:1 \
    "$loader" "$(winpath "$client")" "127.0.0.1:$http_port" "$user" "$password" "$tax" "$(winpath "$dir")"

  # A C host: the public header and the import library, the DLL found on the path.
  local cclient
  cclient=$(built "$arch" CClient.exe)
  run_suite "[$tag C client]" " 0 failed" "$log-c-client.log" "$dir" \
    env WINEPATH="$(winpath "$(dirname "$dll")")" EOLVESTRA_TEST_HOST=127.0.0.1:1 \
    "$loader" "$(winpath "$cclient")" "127.0.0.1:$http_port" "$user" "$password" "$(winpath "$dir")"

  # Once per run: the VBA module's Declare lines against the .def's exports and their
  # 32-bit argument sizes; the README's VBScript reading what examples/exchange.vbs reads.
  if [ "$arch" = x64 ]; then
    local readme_reads vbs_reads
    run_suite "[$tag VBA module]" "" "$log-declares.log" "$root" python3 "$here/declares.py" \
      "$root/examples/eOlvestraSOAP.bas" "$root/src/surface/com/eOlvestraSOAP.def"
    reads() { grep -o 'Environment("PROCESS")("[A-Z_]*")\|EOLVESTRA_[A-Z_]*HOST' | sort -u; }
    readme_reads=$(sed -n '/^```vb$/,/^```$/p' "$root/README.md" | reads)
    vbs_reads=$(reads <"$root/examples/exchange.vbs")
    check "[$tag] the README's VBScript reads the settings examples/exchange.vbs reads" \
      test -n "$vbs_reads" -a "$readme_reads" = "$vbs_reads"
  fi

  # Hosts other than scripts, each case in a process of its own; a host that hangs fails.
  local hosts case
  hosts=$(built "$arch" ComHosts.exe)
  for case in threads fpu leak mta; do
    run_suite "[$tag hosts $case]" " 0 failed" "$log-hosts-$case.log" "$dir" timeout 300 \
      "$loader" "$(winpath "$hosts")" "$case" "127.0.0.1:$http_port" "$user" "$password" "$(winpath "$dir")"
  done

  # Programs built from the developer's kit alone, against each of its import libraries.
  local kit_client
  for kit_client in KitClient KitClientLib; do
    run_suite "[$tag $kit_client]" " 0 failed" "$log-$kit_client.log" "$dir" \
      env EOLVESTRA_TEST_HOST=127.0.0.1:$http_port WINEPATH="$(winpath "$(dirname "$dll")")" \
      "$loader" "$(winpath "$(built "$arch" $kit_client.exe)")" "$user" "$password"
  done

  local text="Račun Ž-42: 1220,00 €" vbs js
  vbs=$(winpath "$here/surface.vbs")
  js=$(winpath "$here/surface.js")
  run_suite "[$tag]" SENTINEL-VBS-END "$log-vbs-http.log" "$dir" env EOLVESTRA_TEST_HOST=127.0.0.1:$http_port \
    "$loader" cscript //nologo "$vbs" http "$user" "$password" "$tax" "$(winpath "$dir")" "$text"
  run_suite "[$tag]" SENTINEL-VBS-END "$log-vbs-https.log" "$dir" env EOLVESTRA_TEST_HOST=localhost:$https_port \
    EOLVESTRA_CA_BUNDLE="$(winpath "$certs/ca.pem")" EOLVESTRA_PRODUCTION_HOST=localhost:$untrusted_port \
    "$loader" cscript //nologo "$vbs" https "$user" "$password" "$tax" "$(winpath "$dir")" "$text"
  # JScript receives a document that the VBScript run of the same sandbox sent.
  local http_doc https_doc
  http_doc=$(sed -n 's/^INFO for-jscript docId=\([0-9]*\).*/\1/p' "$log-vbs-http.log" | head -n 1)
  https_doc=$(sed -n 's/^INFO for-jscript docId=\([0-9]*\).*/\1/p' "$log-vbs-https.log" | head -n 1)
  run_suite "[$tag]" SENTINEL-JS-END "$log-js-http.log" "$dir" env EOLVESTRA_TEST_HOST=127.0.0.1:$http_port \
    "$loader" cscript //nologo "$js" http "$user" "$password" "$tax" "$(winpath "$dir")" "${http_doc:-0}"
  run_suite "[$tag]" SENTINEL-JS-END "$log-js-https.log" "$dir" env EOLVESTRA_TEST_HOST=localhost:$https_port \
    EOLVESTRA_CA_BUNDLE="$(winpath "$certs/ca.pem")" \
    "$loader" cscript //nologo "$js" https "$user" "$password" "$tax" "$(winpath "$dir")" "${https_doc:-0}"
  packs_read_on_linux "$tag" "$dir" "$log-linux-read.log"
  # Why a call failed, from scripts: the diagnostics object; nothing listens at 127.0.0.1:1.
  local version
  version=$(sed -n 's/^project(eOlvestraSOAP VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
  run_suite "[$tag diagnostics]" SENTINEL-VBS-END "$log-diagnostics-vbs.log" "$dir" \
    env EOLVESTRA_TEST_HOST=127.0.0.1:$http_port EOLVESTRA_PRODUCTION_HOST=127.0.0.1:1 \
    "$loader" cscript //nologo "$(winpath "$here/diagnostics.vbs")" "$user" "$password" "$version"
  # A label over 63 octets: refused by the resolver itself, with no name server asked.
  run_suite "[$tag diagnostics]" SENTINEL-JS-END "$log-diagnostics-js.log" "$dir" \
    env EOLVESTRA_TEST_HOST=127.0.0.1:$http_port \
    EOLVESTRA_PRODUCTION_HOST="$(printf 'x%.0s' {1..64}).invalid:1" \
    "$loader" cscript //nologo "$(winpath "$here/diagnostics.js")" "$user"

  deployment_settings "$tag" "$loader" "$dir" "$log"
  trace_setting "$tag" "$loader" "$dir" "$log"
  tls_checks "$tag" "$arch" "$loader" "$dir" "$log"

  check "[$tag] regsvr32 /u" "$loader" regsvr32 /u /s "$(winpath "$dll")"
  check_unregistered "[$tag]" "$loader" HKCR
  check "[$tag] the type library unregistered" bash -c "! $loader reg query 'HKCR\\TypeLib\\$libid\\1.0' >/dev/null 2>&1"
  run_suite "[$tag]" SENTINEL-VBS-END "$log-unregistered.log" "$dir" \
    "$loader" cscript //nologo "$(winpath "$here/unregistered.vbs")"

  # Per user: Wine's COM does not activate from HKCU\Software\Classes, so the keys are checked.
  check "[$tag] regsvr32 /n /i:user" "$loader" regsvr32 /s /n /i:user "$(winpath "$dll")"
  check_registered "[$tag] per user" "$loader" "HKCU\\Software\\Classes" "$dll"
  check "[$tag] regsvr32 /u /n /i:user" "$loader" regsvr32 /s /u /n /i:user "$(winpath "$dll")"
  check_unregistered "[$tag] per user" "$loader" "HKCU\\Software\\Classes"
  check "[$tag] per user: no type library key left" \
    bash -c "! $loader reg query 'HKCU\\Software\\Classes\\TypeLib\\$libid' >/dev/null 2>&1"

  # A path with a blank is registered in its short form.
  local spaced="$WINEPREFIX/drive_c/Program Files/eOlvestra SOAP" server
  mkdir -p "$spaced" && cp "$dll" "$spaced/"
  "$loader" regsvr32 /s 'C:\Program Files\eOlvestra SOAP\eOlvestraSOAP.dll'
  server=$(reg_value "$loader" "HKCR\\CLSID\\${clsid[Func]}\\InprocServer32")
  check "[$tag] a path with a blank registered in its short form ($server)" \
    bash -c "[[ '$server' != *' '* && '$server' == C:* ]] && [ -f \"\$($loader winepath -u '$server' 2>/dev/null)\" ]"
  "$loader" regsvr32 /s /u 'C:\Program Files\eOlvestra SOAP\eOlvestraSOAP.dll'
}

# Both DLLs registered in one win64 prefix: each in its own registry view, and removing
# one leaves the other working.
side_by_side() {
  local x86 x64 probe=$work/side-by-side.vbs tag="win64 side by side"
  x86=$(built x86 eOlvestraSOAP.dll)
  x64=$(built x64 eOlvestraSOAP.dll)
  [ -f "$x86" ] || { echo "windows tests: no 32-bit DLL; side by side not checked"; return; }
  export WINEPREFIX=$1
  printf '%s\n' 'Set f = CreateObject("eOlvestraSOAP.eOlvestraFunc")' \
    'If f.odkodiraj(f.zakodiraj("x", "k"), "k") = "x" Then WScript.Echo "WORKS"' >"$probe"
  check "[$tag] both registered" bash -c "$wine32 regsvr32 /s '$(winpath "$x86")' && $wine64 regsvr32 /s '$(winpath "$x64")'"
  local key="HKLM\\Software\\Classes\\CLSID\\${clsid[Func]}\\InprocServer32"
  check "[$tag] the 32-bit view names the 32-bit DLL" test "$(REG_VIEW=/reg:32 reg_value "$wine64" "$key")" = "$(winpath "$x86")"
  check "[$tag] the 64-bit view names the 64-bit DLL" test "$(REG_VIEW=/reg:64 reg_value "$wine64" "$key")" = "$(winpath "$x64")"
  check "[$tag] a 32-bit host creates the object" bash -c "$wine32 cscript //nologo '$(winpath "$probe")' | grep -q WORKS"
  check "[$tag] a 64-bit host creates the object" bash -c "$wine64 cscript //nologo '$(winpath "$probe")' | grep -q WORKS"
  # Interface\{IID} is per view: removing one DLL takes its view's keys and leaves the other's.
  local itf="HKLM\\Software\\Classes\\Interface\\${iid[Func]}"
  view_has() { "$wine64" reg query "$itf" "/reg:$1" >/dev/null 2>&1; }
  gone_kept() { ! view_has "$1" && view_has "$2"; }
  $wine32 regsvr32 /s /u "$(winpath "$x86")"
  check "[$tag] the 64-bit one still works after the 32-bit one is removed" \
    bash -c "$wine64 cscript //nologo '$(winpath "$probe")' | grep -q WORKS"
  check "[$tag] removing the 32-bit one takes the 32-bit view's interface keys only" gone_kept 32 64
  $wine32 regsvr32 /s "$(winpath "$x86")"
  $wine64 regsvr32 /s /u "$(winpath "$x64")"
  check "[$tag] the 32-bit one still works after the 64-bit one is removed" \
    bash -c "$wine32 cscript //nologo '$(winpath "$probe")' | grep -q WORKS"
  check "[$tag] removing the 64-bit one takes the 64-bit view's interface keys only" gone_kept 64 32
  $wine32 regsvr32 /s /u "$(winpath "$x86")"
}

[ -n "$wine64" ] || { echo "windows tests: no 64-bit Wine loader" >&2; exit 1; }
case "$one_arch" in
  x64)
    run_arch x64 win64 "$EOLV_WINE" "$WINEPREFIX"
    [ -n "$wine32" ] && side_by_side "$WINEPREFIX"
    ;;
  x86) run_arch x86 win32 "$EOLV_WINE" "$WINEPREFIX" ;;
  "")
    run_arch x64 win64 "$wine64" "$work/wine-win64"
    if [ -n "$wine32" ]; then
      run_arch x86 win32 "$wine32" "$work/wine-win32"
      side_by_side "$work/wine-win64"
    else
      echo "windows tests: 32-bit Wine (wine32:i386) is not installed; the 32-bit DLL is not run"
    fi
    ;;
  *) echo "windows tests: EOLV_ARCH is x86 or x64, not $one_arch" >&2; exit 2 ;;
esac
echo "$pass passed, $fail failed"
[ "$fail" -eq 0 ]
