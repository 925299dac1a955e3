#!/usr/bin/env bash
# scripts/windows-sign.sh with a throw-away code-signing certificate made here (its CA is the
# only trust anchor of the checks): copies of the given files (the DLL, an installer package)
# signed and verified by `osslsigncode verify`, the password from a file and from the
# environment, a PKCS#12 file, and the failures that must leave a file as it was.
#   tests/windows/signing.sh FILE...
# Prints PASS/FAIL lines; exits 0 only when nothing failed.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
sign=$root/scripts/windows-sign.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pass=0 fail=0
check() { local name=$1; shift; if "$@"; then pass=$((pass + 1)); echo "PASS $name"; else fail=$((fail + 1)); echo "FAIL $name"; fi; }

password=$(od -An -N9 -tx1 /dev/urandom | tr -d ' \n')
(
  cd "$work" && umask 077
  printf '%s\n' "$password" >password
  cp password export-password  # openssl reads a second line if both passwords name one file
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=eOlvestraSOAP signing test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign" \
    -keyout ca.key -out ca.pem
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=other CA" -keyout other.key -out other.pem
  openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -aes-256-cbc -pass file:password -out signer.key
  openssl req -new -key signer.key -passin file:password -subj "/CN=eOlvestraSOAP test signer" -out signer.csr
  printf 'extendedKeyUsage=codeSigning\nkeyUsage=critical,digitalSignature\nbasicConstraints=CA:FALSE\n' >ext.cnf
  openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
    -extfile ext.cnf -out signer.pem
  cat signer.pem ca.pem >chain.pem
  openssl pkcs12 -export -inkey signer.key -passin file:password -in signer.pem -certfile ca.pem \
    -passout file:export-password -out signer.p12
) >"$work/openssl.log" 2>&1 || { cat "$work/openssl.log" >&2; echo "FAIL openssl could not make the certificates"; exit 1; }

verify() { osslsigncode verify -CAfile "$work/${2:-ca}.pem" -in "$1" >"$work/verify.log" 2>&1; }
fresh() { local copy=$work/$1-$(basename "$2"); cp "$2" "$copy"; echo "$copy"; }

for file in "$@"; do
  name=$(basename "$file")
  check "$name: unsigned as built" bash -c "! osslsigncode verify -CAfile '$work/ca.pem' -in '$file' >/dev/null 2>&1"

  copy=$(fresh file "$file")
  out=$work/outputs.log
  bash "$sign" --cert "$work/chain.pem" --key "$work/signer.key" \
    --password-file "$work/password" "$copy" >"$out" 2>&1
  check "$name: signed with the key's password from a file" verify "$copy"
  check "$name: not trusted without its CA" bash -c "! osslsigncode verify -CAfile '$work/other.pem' -in '$copy' >/dev/null 2>&1"
  check "$name: the signed copy keeps the file's mode" test "$(stat -c %a "$copy")" = "$(stat -c %a "$file")"

  copy=$(fresh env "$file")
  EOLV_SIGN_CERT=$work/chain.pem EOLV_SIGN_KEY=$work/signer.key EOLV_SIGN_PASSWORD=$password \
    bash "$sign" "$copy" >>"$out" 2>&1
  check "$name: signed from the settings in the environment" verify "$copy"

  copy=$(fresh p12 "$file")
  bash "$sign" --pkcs12 "$work/signer.p12" --password-file "$work/password" "$copy" >>"$out" 2>&1
  check "$name: signed from a PKCS#12 file" verify "$copy"
  check "$name: the password shows in no output" bash -c "[ -s '$out' ] && ! grep -qF '$password' '$out'"

  copy=$(fresh wrong "$file")
  printf 'not-the-password\n' >"$work/wrong"
  bash "$sign" --cert "$work/chain.pem" --key "$work/signer.key" --password-file "$work/wrong" \
    "$copy" >"$work/wrong.log" 2>&1
  rc=$?
  check "$name: a wrong password fails, naming the file" bash -c "[ $rc -ne 0 ] && grep -q 'cannot sign .*$name' '$work/wrong.log'"
  check "$name: ... and leaves the file as it was, with nothing beside it" \
    bash -c "cmp -s '$copy' '$file' && [ -z \"\$(ls -A '$work' | grep signing)\" ]"
done

bash "$sign" "$work/password" >"$work/nosigner.log" 2>&1
rc=$?
check "no certificate named: a usage error that says what is missing" \
  bash -c "[ $rc -eq 2 ] && grep -q 'no signer' '$work/nosigner.log'"
bash "$sign" --cert "$work/chain.pem" --key "$work/signer.key" "$work/no-such.dll" >"$work/nofile.log" 2>&1
rc=$?
check "a file that does not exist is named" bash -c "[ $rc -ne 0 ] && grep -q 'no such file: .*no-such.dll' '$work/nofile.log'"

echo "$pass passed, $fail failed"
[ "$fail" -eq 0 ]
