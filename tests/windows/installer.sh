#!/usr/bin/env bash
# The installer package of one architecture under Wine, in one prefix, in sequence: the
# prefix is recorded; on x64 an older version is installed first, the package (msiexec
# /qn) must replace it, leaving one product, and the older one is then refused; the files
# and registry entries are checked; the examples' VBScript exchange runs through the
# installed DLL against a Linux sandbox (on x64 from the 64-bit and the 32-bit script
# host); msiexec /x removes it, and the prefix's registry and files must be what they were.
# Last, the class keys the package wrote are held against what regsvr32 writes for the
# same file.
#   EOLV_ARCH=x86|x64 WINEPREFIX=PREFIX tests/windows/installer.sh PACKAGE [OLDER_PACKAGE]
# The prefix is the caller's (scripts/windows.sh): win32 for x86, win64 for x64. The
# exchange is scripts/windows-exchange.sh's, with its sandbox from build/release.
# Prints PASS/FAIL lines and "N passed, N failed".
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
: "${EOLV_ARCH:?} ${WINEPREFIX:?}"
package=${1:?package}
older=${2:-}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" EOLVESTRA_MESSAGES=stderr
unset DISPLAY WAYLAND_DISPLAY
if [ "$EOLV_ARCH" = x64 ]; then
  wine=/usr/lib/wine/wine64 hosts=(64) arches=(x64 x86)
  [ -x /usr/lib/wine/wine ] && hosts+=(32)
else
  wine=/usr/lib/wine/wine hosts=(32) arches=(x86)
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

pass=0 fail=0
check() { local name=$1; shift; if "$@"; then pass=$((pass + 1)); echo "PASS [installer $EOLV_ARCH] $name"; else fail=$((fail + 1)); echo "FAIL [installer $EOLV_ARCH] $name"; fi; }
winpath() { echo "Z:${1//\//\\}"; }
drive=$WINEPREFIX/drive_c
# The folder of an architecture's DLL, as Windows names it and on this side.
declare -A folder=([x64]='C:\Program Files\eOlvestraSOAP' [x86]='C:\Program Files\eOlvestraSOAP')
declare -A local_folder=([x64]="$drive/Program Files/eOlvestraSOAP" [x86]="$drive/Program Files/eOlvestraSOAP")
declare -A view=([x64]=/reg:64 [x86]=/reg:32)
declare -A loader=([x64]=/usr/lib/wine/wine64 [x86]=/usr/lib/wine/wine)
if [ "$EOLV_ARCH" = x64 ]; then
  folder[x86]='C:\Program Files (x86)\eOlvestraSOAP'
  local_folder[x86]="$drive/Program Files (x86)/eOlvestraSOAP"
else
  view[x86]=""
fi

# What of the prefix's registry and files is the package's: each key (with its values) and
# file whose name or data names the product, one of its GUIDs or the Windows Installer's
# packed form of one (its product and upgrade codes). Whatever Wine changes by itself
# meanwhile (devices, its own components registered on first use) names none of them.
snapshot() {
  wineserver -w
  python3 - "$WINEPREFIX" "${identifiers[@]}" >"$1" <<'EOF'
import os, re, sys
prefix, ids = sys.argv[1], [i.strip("{}").upper() for i in sys.argv[2:]]
def packed(guid):
    g = guid.replace("-", "")
    return g[7::-1] + g[11:7:-1] + g[15:11:-1] + "".join(g[i + 1] + g[i] for i in range(16, 32, 2))
marks = ["EOLVESTRA"] + ids + [packed(i) for i in ids]
def ours(text):
    text = text.upper()
    return any(m in text for m in marks)
for name in ("system.reg", "user.reg"):
    key, lines = None, []
    def flush():
        if key is not None and ours(key + "\n".join(lines)):
            print(f"{name} [{key}]")
            for line in lines:
                print(f"{name} [{key}] {line}")
    for line in open(os.path.join(prefix, name), encoding="utf-8", errors="replace"):
        line = line.rstrip("\n")
        m = re.match(r"^\[(.*)\] \d+$", line)
        if m:
            flush()
            key, lines = m.group(1), []
        elif key is not None and line and not line.startswith("#"):
            lines.append(line)
    flush()
drive = os.path.join(prefix, "drive_c")
for base, dirs, files in os.walk(drive):
    for entry in dirs + files:
        path = os.path.relpath(os.path.join(base, entry), drive)
        if ours(path) or (path.lower().startswith("windows/installer/") and entry in files):
            print("file " + path)
EOF
}

# class_keys: the CLSID and ProgID keys of every coclass, as a host of each of the package's
# architectures reads them.
class_keys() {
  local arch clsid progid id
  for arch in "${arches[@]}"; do
    # Each coclass row of the description, read as one line: its CLSID and ProgID.
    tr -d '\n' <"$root/src/surface/Interfaces.def" |
      grep -oE 'EOLV_(INTERFACE|SCRIPT_OBJECT)\([A-Za-z]*, *"[^)]*\)' |
      sed 's/.*"\({[^"]*}\)", *"\([^"]*\)")$/\1 \2/' | while read -r clsid progid; do
      for id in "CLSID\\$clsid" "$progid"; do
        echo "== $arch $id"
        "${loader[$arch]}" reg query "HKCR\\$id" /s 2>&1 | tr -d '\r' | grep -v '^$'
      done
    done
  done
}

products() {
  "$wine" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null |
    tr -d '\r' | sed -n 's/^ *DisplayName *REG_SZ *\(eOlvestraSOAP.*\)$/\1/p'
}

version=$(sed -n 's/.*eOlvestraSOAP-\([0-9.]*\)-.*\.msi$/\1/p' <<<"$package")
# The description's GUIDs and the packages' product and upgrade codes.
mapfile -t identifiers < <(
  grep -o '{[0-9A-F-]*}' "$root/src/surface/Interfaces.def"
  for msi in "$package" $older; do
    msiinfo export "$msi" Property | tr -d '\r' | sed -n 's/^\(ProductCode\|UpgradeCode\)\t//p'
  done)
snapshot "$work/before.txt"

if [ -n "$older" ]; then
  check "the older package installs" "$wine" msiexec /i "$(winpath "$older")" /qn
  check "the older version is installed" test "$(products)" = "eOlvestraSOAP $(sed -n 's/.*eOlvestraSOAP-\([0-9.]*\)-.*/\1/p' <<<"$older")"
fi
check "msiexec /i /qn" "$wine" msiexec /i "$(winpath "$package")" /qn
check "one product installed, this version" test "$(products)" = "eOlvestraSOAP $version"
if [ -n "$older" ]; then
  check "the older package refused over this one" bash -c "! '$wine' msiexec /i '$(winpath "$older")' /qn"
  check "... and this version stays" test "$(products)" = "eOlvestraSOAP $version"
fi

for arch in "${arches[@]}"; do
  dir=${local_folder[$arch]}
  check "$arch: the DLL installed as built" cmp -s "$dir/eOlvestraSOAP.dll" "$root/build/windows-$arch/eOlvestraSOAP.dll"
  check "$arch: the developer's kit installed" bash -c "cd '$dir/kit' && test -f include/eOlvestraSOAP_h.h -a -f include/eOlvestraSOAP_i.c -a -f include/eOlvestraSOAP.idl -a -f eOlvestraSOAP.tlb -a -f lib/eOlvestraSOAP.def -a -f lib/eOlvestraSOAP.lib -a -f lib/libeOlvestraSOAP.dll.a"
  server=$("$wine" reg query "HKCR\\CLSID\\{3304F4B8-3352-42A0-A6B9-5A7B2B45E8D9}\\InprocServer32" /ve ${view[$arch]} 2>/dev/null |
    tr -d '\r' | sed -n 's/.*REG_SZ *//p')
  check "$arch: its registry view names it ($server)" \
    bash -c "[ -n '$server' ] && cmp -s \"\$('$wine' winepath -u '$server' 2>/dev/null)\" '$dir/eOlvestraSOAP.dll'"
done
main=${local_folder[$EOLV_ARCH]}
check "README, CHANGELOG and the examples installed" \
  test -f "$main/README.md" -a -f "$main/CHANGELOG.md" -a -f "$main/examples/exchange.vbs" -a -f "$main/examples/invoice.xml"

# The examples' whole exchange through the installed DLL, from each script host.
for host in "${hosts[@]}"; do
  host_loader=/usr/lib/wine/wine
  [ "$host" = 64 ] && host_loader=/usr/lib/wine/wine64
  EOLV_INSTALLED_EXAMPLES=$main/examples EOLV_WINE=$host_loader \
    bash "$root/scripts/windows-exchange.sh" >"$work/exchange-$host.log" 2>&1
  check "the installed examples' exchange from the $host-bit script host" test $? -eq 0
  grep -q '^windows exchange: all steps done' "$work/exchange-$host.log" || tail -n 5 "$work/exchange-$host.log"
done
class_keys >"$work/package-keys.txt"

check "msiexec /x /qn" "$wine" msiexec /x "$(winpath "$package")" /qn
check "no product left" test -z "$(products)"
snapshot "$work/after.txt"
check "the registry and the files are as before installing" diff "$work/before.txt" "$work/after.txt"

# The same file registered by regsvr32: the same class keys.
for arch in "${arches[@]}"; do
  mkdir -p "${local_folder[$arch]}"
  cp "$root/build/windows-$arch/eOlvestraSOAP.dll" "${local_folder[$arch]}/"
  "${loader[$arch]}" regsvr32 /s "${folder[$arch]}\\eOlvestraSOAP.dll"
done
class_keys >"$work/regsvr32-keys.txt"
check "the package's class keys are those regsvr32 writes" diff "$work/package-keys.txt" "$work/regsvr32-keys.txt"
for arch in "${arches[@]}"; do
  "${loader[$arch]}" regsvr32 /s /u "${folder[$arch]}\\eOlvestraSOAP.dll"
  rm -rf "${local_folder[$arch]}"
done

echo "$pass passed, $fail failed"
[ "$fail" -eq 0 ]
