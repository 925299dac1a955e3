#!/usr/bin/env bash
# The main job's whole exchange from VBScript under Wine: examples/exchange.vbs drives the
# registered DLL against a local sandbox on 127.0.0.1, and what it received and built is
# checked here on the Linux side, as scripts/exchange.sh checks the CLI's run.
# Run by scripts/windows.sh with EOLV_BUILD (the architecture's build folder), EOLV_WINE (its
# Wine loader) and WINEPREFIX (a prefix made for this run); the sandbox comes from
# build/release. With EOLV_INSTALLED_EXAMPLES (the examples folder of an installed package)
# instead of EOLV_BUILD, the exchange runs there through the DLL the package registered.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
installed=${EOLV_INSTALLED_EXAMPLES:-}
[ -n "$installed" ] || : "${EOLV_BUILD:?}"
: "${EOLV_WINE:?} ${WINEPREFIX:?}"
sandbox=${EOLV_LINUX_BUILD:-$root/build/release}/sandbox/eolvestra-sandbox
[ -x "$sandbox" ] || { echo "windows exchange: $sandbox is missing; build the release preset first" >&2; exit 1; }
work=$(mktemp -d)
if [ -n "$installed" ]; then
  dll="" out=$work/exchange examples=$installed what="installed"
else
  dll=$EOLV_BUILD/eOlvestraSOAP.dll out=$EOLV_BUILD/exchange examples=$root/examples
  what=$(basename "$EOLV_BUILD")
fi
sandbox_pid=""
cleanup() {
  [ -n "$sandbox_pid" ] && kill "$sandbox_pid" 2>/dev/null && wait "$sandbox_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
fail() { echo "windows exchange: FAILED: $*" >&2; exit 1; }
winpath() { echo "Z:${1//\//\\}"; }

# shellcheck source=scripts/sandbox-start.sh
source "$root/scripts/sandbox-start.sh"
start_sandbox "$sandbox" "$work" || fail "the sandbox did not start"

rm -rf "$out" && mkdir -p "$out"
[ -z "$dll" ] || "$EOLV_WINE" regsvr32 /s "$(winpath "$dll")" || fail "regsvr32 $dll"
status=0
(cd "$examples" && EOLVESTRA_TEST_HOST=$address EOLVESTRA_EXCHANGE_PASSWORD=$password \
  "$EOLV_WINE" cscript //nologo exchange.vbs "$user" "$tax_number" "$(winpath "$out")") \
  >"$work/vbs.log" 2>&1 || status=$?
[ -z "$dll" ] || "$EOLV_WINE" regsvr32 /s /u "$(winpath "$dll")" || true
tr -d '\r' <"$work/vbs.log" | grep -v '^SENTINEL'
grep -q '^SENTINEL-EXCHANGE-END' "$work/vbs.log" || fail "exchange.vbs stopped before its end"
[ "$status" -eq 0 ] || fail "exchange.vbs exited with $status"

cmp -s "$root/examples/invoice.xml" "$out/received-invoice.xml" ||
  fail "the received document differs from the sent one"
# pack_check ZIP NAME...: exactly these entries, each file as in examples/.
pack_check() {
  local zip=$1 name entries
  shift
  entries=$(python3 -c 'import sys, zipfile; print(" ".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' "$zip")
  [ "$entries" = "$(printf '%s\n' "$@" | sort | tr '\n' ' ' | sed 's/ $//')" ] || fail "$zip holds: $entries"
  for name in "$@"; do
    [ "$name" = envelope.xml ] && continue
    unzip -p "$zip" "$name" | cmp -s - "$root/examples/$name" || fail "$name in $zip differs from examples/$name"
  done
}
pack_check "$out/pack.zip" envelope.xml invoice.xml scan.pdf delivery-note.txt
unzip -p "$out/pack.zip" envelope.xml | grep -q "<file_name>delivery-note.txt</file_name>" ||
  fail "the pack's envelope.xml does not name the added attachment"
pack_check "$out/halcom-pack.zip" envelope.xml invoice.xml scan.pdf
unzip -p "$out/halcom-pack.zip" envelope.xml | grep -q "<tax_id>87654321</tax_id>" ||
  fail "the Halcom envelope lost the recipient's tax number"
pack_check "$out/halcom-icl-pack.zip" envelope.xml invoice.xml scan.pdf
echo "windows exchange: all steps done and checked ($what)"
