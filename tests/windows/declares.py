#!/usr/bin/env python3
"""declares.py BAS DEF

Holds the VBA module's Declare lines against the module definition file: every export of
the .def except the COM entries (PRIVATE) has one Declare of the DLL and every such Declare
an export, and the octets its arguments take on a 32-bit stack are the export's @N, the
stdcall size the 32-bit DLL is linked with. A wrong size is a call that corrupts the
caller's stack. Prints PASS/FAIL lines; exits 1 when one failed.
"""
import re
import sys

DLL = "eOlvestraSOAP.dll"
# Octets a ByVal argument of each type takes on a 32-bit stack; ByRef is always a pointer.
BYVAL_SIZE = {"long": 4, "longptr": 4, "integer": 4, "boolean": 4, "byte": 4, "single": 4,
              "double": 8, "currency": 8, "string": 4, "object": 4}


def exports(def_text):
    """Export name -> its @N, for the exports a Declare can call."""
    found = {}
    in_exports = False
    for line in def_text.splitlines():
        line = line.split(";", 1)[0].strip()
        if line.upper() == "EXPORTS":
            in_exports = True
        elif in_exports and line and "PRIVATE" not in line.split():
            match = re.match(r"(\w+)@(\d+)\b", line)
            if not match:
                raise SystemExit(f"declares.py: no argument size in the .def line {line!r}")
            found[match.group(1)] = int(match.group(2))
    return found


def declares(bas_text):
    """Declared name -> octets of its arguments, for the Declares of the DLL."""
    joined = re.sub(r"\s_\r?\n", " ", bas_text)
    pattern = re.compile(r'^\s*(?:Public\s+|Private\s+)?Declare\s+(?:PtrSafe\s+)?(?:Sub|Function)\s+'
                         r'(\w+)\s+Lib\s+"([^"]*)"\s*(?:Alias\s+"(\w+)"\s*)?\((.*?)\)',
                         re.IGNORECASE | re.MULTILINE)
    found = {}
    for match in pattern.finditer(joined):
        if match.group(2).replace("/", "\\").split("\\")[-1].lower() != DLL.lower():
            continue
        name = match.group(3) or match.group(1)
        size = 0
        for arg in filter(None, (a.strip() for a in match.group(4).split(","))):
            words = arg.split()
            kind = words[-1].lower()
            if words[0].lower() != "byval":
                size += 4
            elif kind in BYVAL_SIZE:
                size += BYVAL_SIZE[kind]
            else:
                raise SystemExit(f"declares.py: no size known for {arg!r} in {name}")
        if name in found:
            raise SystemExit(f"declares.py: {name} is declared twice")
        found[name] = size
    return found


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        declared = declares(f.read())
    with open(sys.argv[2], encoding="utf-8") as f:
        exported = exports(f.read())
    failed = 0

    def check(name, ok, detail=""):
        nonlocal failed
        failed += not ok
        print(("PASS " if ok else "FAIL ") + name + (f" : {detail}" if detail else ""))

    missing = sorted(set(exported) - set(declared))
    unknown = sorted(set(declared) - set(exported))
    check("every export has a Declare", not missing, " ".join(missing))
    check("every Declare is an export", not unknown, " ".join(unknown))
    wrong = [f"{n} takes {declared[n]}, the export {exported[n]}"
             for n in sorted(set(declared) & set(exported)) if declared[n] != exported[n]]
    check("every Declare's arguments take the export's 32-bit size", not wrong, "; ".join(wrong))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
