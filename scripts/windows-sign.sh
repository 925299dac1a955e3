#!/usr/bin/env bash
# Signs the Windows files (the DLLs, the installer packages) in place with an Authenticode
# signature (SHA-256) made by osslsigncode. Nothing is signed unless this is run: an
# unsigned build is the default.
#   scripts/windows-sign.sh [OPTIONS] FILE...
#     --cert FILE           the signer's certificate, with the chain up to its root (PEM/DER)
#     --key FILE            its private key, encrypted or not              (with --cert)
#     --pkcs12 FILE         instead of both: a PKCS#12 file holding them
#     --password-file FILE  the key's password is this file's first line
#     --timestamp URL       an RFC 3161 time-stamp server, so the signature outlives the
#                           certificate (optional)
#     --description TEXT, --url URL   what Windows shows when it asks about the file
# Each option has a setting in the environment, used when the option is not given:
# EOLV_SIGN_CERT, EOLV_SIGN_KEY, EOLV_SIGN_PKCS12, EOLV_SIGN_PASSWORD_FILE,
# EOLV_SIGN_TIMESTAMP, EOLV_SIGN_DESCRIPTION, EOLV_SIGN_URL; and EOLV_SIGN_PASSWORD holds
# the password itself (a CI secret). The password never goes on a command line or into a
# log. A file is replaced only by its whole signed copy; on any failure it stays as it was.
set -euo pipefail

cert=${EOLV_SIGN_CERT:-} key=${EOLV_SIGN_KEY:-} pkcs12=${EOLV_SIGN_PKCS12:-}
password_file=${EOLV_SIGN_PASSWORD_FILE:-} timestamp=${EOLV_SIGN_TIMESTAMP:-}
description=${EOLV_SIGN_DESCRIPTION:-eOlvestraSOAP} url=${EOLV_SIGN_URL:-}
usage() { sed -n '2,19s/^# \{0,1\}//p' "$0" >&2; exit 2; }
fail() { echo "windows-sign: $*" >&2; exit "${2:-1}"; }

files=()
while (($#)); do
  case "$1" in
    --cert | --key | --pkcs12 | --password-file | --timestamp | --description | --url)
      (($# >= 2)) || fail "$1 needs a value" 2
      case "$1" in
        --cert) cert=$2 ;;
        --key) key=$2 ;;
        --pkcs12) pkcs12=$2 ;;
        --password-file) password_file=$2 ;;
        --timestamp) timestamp=$2 ;;
        --description) description=$2 ;;
        --url) url=$2 ;;
      esac
      shift 2
      ;;
    -h | --help) usage ;;
    --) shift; files+=("$@"); break ;;
    -*) fail "unknown option $1" 2 ;;
    *) files+=("$1"); shift ;;
  esac
done
((${#files[@]})) || fail "no file to sign (--help)" 2
command -v osslsigncode >/dev/null || fail "osslsigncode is missing (scripts/windows-packages.sh)"

signer=()
if [ -n "$pkcs12" ]; then
  [ -z "$cert$key" ] || fail "--pkcs12 and --cert/--key are two ways; give one" 2
  [ -r "$pkcs12" ] || fail "cannot read the PKCS#12 file $pkcs12"
  signer=(-pkcs12 "$pkcs12")
else
  [ -n "$cert" ] && [ -n "$key" ] ||
    fail "no signer: set --cert and --key (EOLV_SIGN_CERT, EOLV_SIGN_KEY) or --pkcs12" 2
  [ -r "$cert" ] || fail "cannot read the certificate $cert"
  [ -r "$key" ] || fail "cannot read the key $key"
  signer=(-certs "$cert" -key "$key")
fi
# The password reaches osslsigncode through a file or its standard input, never argv.
password_from_env=0
if [ -n "$password_file" ]; then
  [ -r "$password_file" ] || fail "cannot read the password file $password_file"
  signer+=(-readpass "$password_file")
elif [ -n "${EOLV_SIGN_PASSWORD+set}" ]; then
  password_from_env=1
  signer+=(-readpass -)
fi
extra=(-h sha256 -n "$description")
[ -n "$url" ] && extra+=(-i "$url")
[ -n "$timestamp" ] && extra+=(-ts "$timestamp")

for file in "${files[@]}"; do
  [ -f "$file" ] && [ -r "$file" ] || fail "no such file: $file"
done

signed=""
trap '[ -n "$signed" ] && rm -f "$signed"' EXIT
for file in "${files[@]}"; do
  # Beside the file, so the rename that puts it in place cannot cross file systems.
  signed=$(mktemp "$(dirname "$file")/.$(basename "$file").signing.XXXXXX")
  rm -f "$signed"  # osslsigncode creates it itself
  log=$(
    if ((password_from_env)); then
      printf '%s\n' "$EOLV_SIGN_PASSWORD" |
        osslsigncode sign "${signer[@]}" "${extra[@]}" -in "$file" -out "$signed" 2>&1
    else
      osslsigncode sign "${signer[@]}" "${extra[@]}" -in "$file" -out "$signed" 2>&1 </dev/null
    fi
  ) || {
    rm -f "$signed"
    fail "cannot sign $file: $(grep -v '^\s*$' <<<"$log" | tail -n 3 | tr '\n' ' ')"
  }
  chmod --reference="$file" "$signed"
  mv -f "$signed" "$file"
  signed=""
  echo "windows-sign: signed $file"
done
