#!/usr/bin/env bash
# The Windows Installer packages, from the two Windows build folders (scripts/windows.sh
# --build makes them), with wixl:
#   eOlvestraSOAP-VERSION-x86.msi   32-bit Windows: the 32-bit DLL
#   eOlvestraSOAP-VERSION-x64.msi   64-bit Windows: the 64-bit DLL and the 32-bit one
#   scripts/windows-installer.sh [--version X.Y.Z] [--out DIR] [BUILD_ROOT]
# BUILD_ROOT holds windows-x86 and windows-x64 (default build/); the packages go to DIR
# (default BUILD_ROOT/windows-installer). The version is the project's unless given (the
# upgrade test builds an older one). The product code follows from the version and the
# architecture; the upgrade code and the component codes never change, so a newer package
# replaces an older one. Sign the DLLs before and the packages after, with
# scripts/windows-sign.sh. The manufacturer shown is EOLV_INSTALLER_MANUFACTURER.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
version="" out="" builds=""
while (($#)); do
  case "$1" in
    --version) version=${2:?--version needs a value}; shift 2 ;;
    --out) out=${2:?--out needs a value}; shift 2 ;;
    -*) echo "usage: $0 [--version X.Y.Z] [--out DIR] [BUILD_ROOT]" >&2; exit 2 ;;
    *) builds=$1; shift ;;
  esac
done
builds=$(cd "${builds:-$root/build}" && pwd)
out=${out:-$builds/windows-installer}
if [ -z "$version" ]; then
  version=$(sed -n 's/^project(eOlvestraSOAP VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
fi
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "windows-installer: version '$version' is not X.Y.Z" >&2; exit 2; }
command -v wixl >/dev/null || { echo "windows-installer: wixl is missing (scripts/windows-packages.sh)" >&2; exit 1; }
for arch in x86 x64; do
  for need in eOlvestraSOAP.dll installer/registry.wxi kit/include/eOlvestraSOAP_h.h kit/lib/eOlvestraSOAP.lib; do
    [ -f "$builds/windows-$arch/$need" ] ||
      { echo "windows-installer: $builds/windows-$arch/$need is missing; build first (scripts/windows.sh --build)" >&2; exit 1; }
  done
done

mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# content WORK PACKAGE_ARCH: content-Folder_<arch>.wxi (each DLL folder's components) and
# refs.wxi for one package. Component codes are name-based on the folder and the file, so
# they stay the same from version to version.
content() {
  python3 - "$@" <<'EOF'
import os, sys, uuid
from xml.sax.saxutils import quoteattr

work, package, root, builds = sys.argv[1:5]
namespace = uuid.UUID("DBE2F38D-3D79-47A4-9031-A686CAE9103F")
docs = [os.path.join(root, "README.md"), os.path.join(root, "CHANGELOG.md")]
docs += [os.path.join(root, name) for name in ("LICENSE", "LICENSE.txt", "COPYING") if os.path.isfile(os.path.join(root, name))]
refs = []

def component(folder, relative, source, extra=""):
    ident = "C_" + uuid.uuid5(namespace, folder + "/" + relative).hex
    guid = str(uuid.uuid5(namespace, "component " + folder + "/" + relative)).upper()
    refs.append(ident)
    file_id = "Dll_" + folder[-3:] if relative == "eOlvestraSOAP.dll" else "F_" + ident[2:]
    return (f'<Component Id="{ident}" Guid="{guid}"{extra}>'
            f'<File Id="{file_id}" Name={quoteattr(os.path.basename(relative))} '
            f'Source={quoteattr(os.path.relpath(source, root))} KeyPath="yes"/>'
            + (f'<?include registry-{folder[-3:]}.wxi ?>' if relative == "eOlvestraSOAP.dll" else "")
            + '</Component>\n')

def tree(folder, files):
    """files: (relative path, source); a Directory element for each subfolder."""
    win64 = ' Win64="yes"' if folder.endswith("x64") else ' Win64="no"'
    top = {"files": [], "dirs": {}}
    for relative, source in files:
        node = top
        for part in relative.split("/")[:-1]:
            node = node["dirs"].setdefault(part, {"files": [], "dirs": {}})
        node["files"].append((relative, source))
    def emit(node, path):
        text = "".join(component(folder, r, s, win64) for r, s in sorted(node["files"]))
        for name, child in sorted(node["dirs"].items()):
            sub = f"{path}/{name}" if path else name
            ident = "D_" + uuid.uuid5(namespace, folder + "/" + sub).hex
            text += f'<Directory Id="{ident}" Name={quoteattr(name)}>\n' + emit(child, sub) + "</Directory>\n"
        return text
    return emit(top, "")

def dll_files(arch):
    build = os.path.join(builds, "windows-" + arch)
    files = [("eOlvestraSOAP.dll", os.path.join(build, "eOlvestraSOAP.dll"))]
    kit = os.path.join(build, "kit")
    for base, _, names in os.walk(kit):
        for name in names:
            path = os.path.join(base, name)
            files.append((os.path.join("kit", os.path.relpath(path, kit)), path))
    return files

def shared_files():
    files = [(os.path.basename(d), d) for d in docs]
    examples = os.path.join(root, "examples")
    files += [(os.path.join("examples", n), os.path.join(examples, n)) for n in sorted(os.listdir(examples))]
    return files

main = "x64" if package == "x64" else "x86"
for arch in (["x64", "x86"] if package == "x64" else ["x86"]):
    files = dll_files(arch) + (shared_files() if arch == main else [])
    with open(os.path.join(work, f"content-Folder_{arch}.wxi"), "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="utf-8"?>\n<Include>\n' + tree("Folder_" + arch, files) + '</Include>\n')
with open(os.path.join(work, "refs.wxi"), "w", encoding="utf-8") as f:
    f.write('<?xml version="1.0" encoding="utf-8"?>\n<Include>\n'
            + "".join(f'<ComponentRef Id="{r}"/>\n' for r in refs) + '</Include>\n')
print(str(uuid.uuid5(namespace, f"product {package} {sys.argv[5]}")).upper())
EOF
}

for package in x86 x64; do
  dir=$work/$package
  mkdir -p "$dir"
  cp "$builds/windows-x86/installer/registry.wxi" "$dir/registry-x86.wxi"
  cp "$builds/windows-x64/installer/registry.wxi" "$dir/registry-x64.wxi"
  product=$(content "$dir" "$package" "$root" "$builds" "$version")
  msi=$out/eOlvestraSOAP-$version-$package.msi
  # wixl takes sources relative to the folder it runs in.
  (cd "$root" && wixl -a "$package" -I "$dir" -D Arch="$package" -D Version="$version" -D ProductCode="$product" \
    -D Manufacturer="${EOLV_INSTALLER_MANUFACTURER:-eOlvestraSOAP}" \
    -o "$msi.partial" installer/eOlvestraSOAP.wxs)
  mv -f "$msi.partial" "$msi"
  echo "windows-installer: $msi"
done
