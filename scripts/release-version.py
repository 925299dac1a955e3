#!/usr/bin/env python3
"""The version each artifact or source file states, for scripts/release.sh to compare.

  release-version.py project                    CMakeLists.txt's project VERSION
  release-version.py python PACKAGE_DIR         __version__ of the package
  release-version.py wheel FILE | sdist FILE    the Version of its metadata
  release-version.py dll FILE                   the fixed file version of its version resource
  release-version.py msi FILE                   the package's ProductVersion
  release-version.py changelog VERSION [--check]
      checks CHANGELOG.md's top entry: "[VERSION] - YYYY-MM-DD" for a release; in checking
      mode also "[Unreleased]" when the first versioned entry below is VERSION or older
  release-version.py debian-changelog VERSION DATE REVISION
      debian/changelog's text for this version
Prints the version, or a message naming what differs and exits 1.
"""
import re
import struct
import subprocess
import sys
import tarfile
import zipfile

ROOT = __file__.rsplit("/scripts/", 1)[0]
VERSION = re.compile(r"\d+\.\d+\.\d+")


class Mismatch(Exception):
    pass


def fail(message):
    raise Mismatch(message)


def project():
    with open(f"{ROOT}/CMakeLists.txt", encoding="utf-8") as f:
        match = re.search(r"^project\(eOlvestraSOAP VERSION (\S+)", f.read(), re.M)
    if not match:
        fail("CMakeLists.txt sets no project VERSION")
    return match.group(1)


def python(folder):
    with open(f"{folder}/__init__.py", encoding="utf-8") as f:
        match = re.search(r'^__version__ = "([^"]+)"', f.read(), re.M)
    if not match:
        fail(f"{folder}/__init__.py sets no __version__")
    return match.group(1)


def metadata_version(text, where):
    match = re.search(r"^Version: (\S+)$", text, re.M)
    if not match:
        fail(f"{where} has no Version in its metadata")
    return match.group(1)


def wheel(path):
    with zipfile.ZipFile(path) as z:
        name = next((n for n in z.namelist() if n.endswith(".dist-info/METADATA")), None)
        if name is None:
            fail(f"{path} has no METADATA")
        return metadata_version(z.read(name).decode(), path)


def sdist(path):
    with tarfile.open(path) as tar:
        member = next((m for m in tar.getmembers() if m.name.count("/") == 1
                       and m.name.endswith("/PKG-INFO")), None)
        if member is None:
            fail(f"{path} has no PKG-INFO")
        return metadata_version(tar.extractfile(member).read().decode(), path)


def dll(path):
    with open(path, "rb") as f:
        data = f.read()
    # VS_FIXEDFILEINFO starts with its signature; the file version follows the struct version.
    at = data.find(struct.pack("<I", 0xFEEF04BD))
    if at < 0:
        fail(f"{path} has no version resource")
    ms, ls = struct.unpack_from("<II", data, at + 8)
    return f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}"


def msi(path):
    table = subprocess.run(["msiinfo", "export", path, "Property"], check=True,
                           capture_output=True, text=True).stdout
    match = re.search(r"^ProductVersion\t(\S+)", table, re.M)
    if not match:
        fail(f"{path} has no ProductVersion")
    return match.group(1)


def entries(text):
    """A changelog's entry titles, top first: the text between the brackets and the rest."""
    return re.findall(r"^## \[([^\]]+)\](.*)$", text, re.M)


def as_tuple(version):
    return tuple(int(part) for part in version.split("."))


def changelog(text, version, check):
    titles = entries(text)
    if not titles:
        fail("CHANGELOG.md has no entry")
    top, rest = titles[0]
    if top == "Unreleased":
        if not check:
            fail(f"CHANGELOG.md's top entry is [Unreleased], not [{version}] - DATE: "
                 "name the release there first")
        older = next((t for t, _ in titles[1:] if VERSION.fullmatch(t)), None)
        if older and as_tuple(older) > as_tuple(version):
            fail(f"CHANGELOG.md's latest release [{older}] is newer than CMakeLists.txt's {version}")
        return version
    if top != version:
        fail(f"CHANGELOG.md's top entry is [{top}], CMakeLists.txt's version is {version}")
    if not check and not re.fullmatch(r" - \d{4}-\d{2}-\d{2}", rest):
        fail(f"CHANGELOG.md's top entry [{top}] has no date (\"## [{top}] - YYYY-MM-DD\")")
    return version


def maintainer():
    with open(f"{ROOT}/debian/control", encoding="utf-8") as f:
        return re.search(r"^Maintainer: (.+)$", f.read(), re.M).group(1)


def debian_changelog(version, date, revision):
    return (f"eolvestrasoap ({version}) unstable; urgency=medium\n\n"
            f"  * eOlvestraSOAP {version}, revision {revision}; the changes are in its\n"
            f"    CHANGELOG.md.\n\n -- {maintainer()}  {date}\n")


def main(argv):
    command, args = argv[0], argv[1:]
    if command == "changelog":
        with open(f"{ROOT}/CHANGELOG.md", encoding="utf-8") as f:
            print(changelog(f.read(), args[0], "--check" in args[1:]))
    elif command == "debian-changelog":
        print(debian_changelog(*args), end="")
    else:
        readers = {"project": project, "python": python, "wheel": wheel, "sdist": sdist,
                   "dll": dll, "msi": msi}
        print(readers[command](*args))


if __name__ == "__main__":
    try:
        main(sys.argv[1:])
    except Mismatch as e:
        print(f"release: {e}", file=sys.stderr)
        sys.exit(1)
