#!/usr/bin/env bash
# A whole document exchange through the eolvestra command-line host against a local
# sandbox service, then the three pack builders, all in one eolvestra process.
# Usage: scripts/exchange.sh [BUILD_DIR]   (default build/release)
#        scripts/exchange.sh --installed OUT   the programs on PATH; what the run leaves in OUT
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "${1:-}" = --installed ]; then
  cli=$(command -v eolvestra) || { echo "exchange: eolvestra is not installed" >&2; exit 1; }
  sandbox=$(command -v eolvestra-sandbox) || { echo "exchange: eolvestra-sandbox is not installed" >&2; exit 1; }
  out=${2:?"usage: $0 --installed OUT"}
else
  build=$(cd "${1:-$root/build/release}" && pwd)
  cli="$build/tools/eolvestra/eolvestra"
  sandbox="$build/sandbox/eolvestra-sandbox"
  out="$build/exchange"   # what the run leaves for a look afterwards
fi
examples="$root/examples"
for program in "$cli" "$sandbox"; do
  [ -x "$program" ] || { echo "exchange: $program is missing; build first" >&2; exit 1; }
done

work=$(mktemp -d)
sandbox_pid=""
cli_pid=""
cleanup() {
  if [ -n "$cli_pid" ]; then kill "$cli_pid" 2>/dev/null || true; fi
  if [ -n "$sandbox_pid" ]; then
    kill "$sandbox_pid" 2>/dev/null || true
    wait "$sandbox_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
trap '' PIPE  # a CLI that stopped makes the next write fail, reported below

fail() {
  echo "exchange: FAILED: $*" >&2
  if [ -s "$work/cli.err" ]; then sed 's/^/  /' "$work/cli.err" >&2; fi
  exit 1
}
step() { printf '%-26s %s\n' "$1" "$2"; }

coding_key=$(od -An -N9 -tx1 /dev/urandom | tr -d ' \n')
# shellcheck source=scripts/sandbox-start.sh
source "$root/scripts/sandbox-start.sh"
start_sandbox "$sandbox" "$work" || fail "the sandbox did not start"
step "sandbox" "listening on $address (user $user, tax number $tax_number)"

# One eolvestra process for everything below: each line written to it is one call, and
# with --json each call answers with one line. It runs in examples/, where the own-format
# envelope's relative file names resolve.
rm -rf "$out" && mkdir -p "$out"
coproc EOLV { cd "$examples" && exec "$cli" --json --test-host "$address" run - 2>"$work/cli.err"; }
cli_pid=$EOLV_PID
# Own copies of the pipe ends: bash forgets the coproc's when it ends. The originals are
# closed, so that closing to_cli is the end of the CLI's input.
exec {to_cli}>&"${EOLV[1]}" {from_cli}<&"${EOLV[0]}"
eval "exec ${EOLV[1]}>&- ${EOLV[0]}<&-"

quote() { printf "'%s'" "${1//\'/\'\\\'\'}"; }
# call METHOD ARG...: runs one call; its JSON answer is left in $reply.
call() {
  local line="" word
  for word in "$@"; do line+="$(quote "$word") "; done
  printf '%s\n' "$line" >&"$to_cli" 2>/dev/null || fail "eolvestra stopped before $1"
  IFS= read -r -t 120 reply <&"$from_cli" || fail "$1 gave no answer"
}
# output NAME: the named output of the last call.
output() {
  printf '%s' "$reply" | python3 -c 'import json, sys; print(json.load(sys.stdin)["outputs"][sys.argv[1]])' "$1"
}
count_documents() { sed -n 's/.*<documents [^>]*count="\([0-9]*\)".*/\1/p' <<<"$1"; }

call login "$user" "$password"
[ -n "$(output GUID)" ] || fail "login gave no session"
step "login" "session opened"

call sendDocumentFN "$examples/invoice.xml" 0
doc_id=$(output Result)
[[ "$doc_id" =~ ^[0-9]+$ ]] || fail "sendDocumentFN answered '$doc_id', not a document number"
step "sendDocumentFN" "invoice.xml ($(wc -c <"$examples/invoice.xml") octets) stored as document $doc_id"

call getDocumentListUnaccepted "$tax_number" ""
list=$(output Result)
grep -q "id=\"$doc_id\"" <<<"$list" || fail "document $doc_id is not in the unaccepted list: $list"
step "getDocumentListUnaccepted" "$(count_documents "$list") waiting: $list"

call receiveDocumentFN "$doc_id" "$out/received-invoice.xml"
cmp "$examples/invoice.xml" "$out/received-invoice.xml" || fail "the received document differs from the sent one"
step "receiveDocumentFN" "document $doc_id -> $out/received-invoice.xml, identical to the sent file"

call receiveDocumentCommit "$doc_id" True
call getDocumentListUnaccepted "$tax_number" ""
list=$(output Result)
! grep -q "id=\"$doc_id\"" <<<"$list" || fail "document $doc_id is still unaccepted after the commit"
step "receiveDocumentCommit" "document $doc_id accepted; $(count_documents "$list") still waiting"

call version
step "version" "$(output Result)"

text="Račun 2026-0042: 1220,00 EUR"
call zakodiraj "$text" "$coding_key"
coded=$(output Result)
call odkodiraj "$coded" "$coding_key"
[ "$(output Result)" = "$text" ] || fail "odkodiraj did not give back the coded text"
step "zakodiraj / odkodiraj" "\"$text\" -> \"$coded\" -> back again"

# pack_check ZIP NAME...: the pack holds exactly these entries, each file as in examples/.
pack_check() {
  local zip=$1 name entries
  shift
  entries=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
  [ "$entries" = "$(printf '%s\n' "$@" | sort | tr '\n' ' ')" ] || fail "$zip holds: $entries"
  for name in "$@"; do
    [ "$name" = envelope.xml ] && continue
    unzip -p "$zip" "$name" | cmp -s - "$examples/$name" || fail "$name in $zip differs from examples/$name"
  done
  echo "$entries"
}

call setEnvelopeFN envelope.xml
call addAttachmentFN delivery-note.txt
call getPackFN "$out/pack.zip"
unzip -p "$out/pack.zip" envelope.xml | grep -q "<file_name>delivery-note.txt</file_name>" ||
  fail "the pack's envelope.xml does not name the added attachment"
step "own-format pack" "$out/pack.zip: $(pack_check "$out/pack.zip" envelope.xml invoice.xml scan.pdf delivery-note.txt)"

call setHalcomEnvelopeFN "$examples/halcom-envelope.xml" "" "" ""
call getHalcomPackFN "$out/halcom-pack.zip"
unzip -p "$out/halcom-pack.zip" envelope.xml | grep -q "<tax_id>87654321</tax_id>" ||
  fail "the Halcom envelope lost the recipient's tax number"
step "Halcom pack" "$out/halcom-pack.zip: $(pack_check "$out/halcom-pack.zip" envelope.xml invoice.xml scan.pdf)"

call setHalcomEnvelopeIclFN "$examples/halcom-envelope.xml" "" "" ""
call getHalcomIclPackFN "$out/halcom-icl-pack.zip"
step "Halcom Icl pack" "$out/halcom-icl-pack.zip: $(pack_check "$out/halcom-icl-pack.zip" envelope.xml invoice.xml scan.pdf)"

# End of input ends the CLI; it must have succeeded throughout.
exec {to_cli}>&-
status=0
wait "$cli_pid" || status=$?
cli_pid=""
[ "$status" -eq 0 ] || fail "eolvestra exited with $status"
if [ -s "$work/cli.err" ]; then
  echo "library messages:"
  sed 's/^/  /' "$work/cli.err"
fi
echo "exchange: all steps done and checked"
