"""scripts/release-version.py: which changelog tops each mode takes, and the version
resource read from a DLL's bytes."""
import os
import runpy
import struct
import sys
import tempfile
import types
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
# The script's name has a dash, so it is run for its definitions rather than imported.
rv = types.SimpleNamespace(
    **runpy.run_path(os.path.join(HERE, "..", "..", "scripts", "release-version.py")))

OLD = "## [1.0.0]\n\n### Added\n- x\n"


class Changelog(unittest.TestCase):
    CASES = [
        # (top of CHANGELOG.md, project version, checking mode, accepted)
        ("## [Unreleased]\n\n" + OLD, "1.0.0", True, True),
        ("## [Unreleased]\n\n" + OLD, "1.1.0", True, True),
        ("## [Unreleased]\n\n" + OLD, "0.9.0", True, False),
        ("## [Unreleased]\n\n## [1.10.0] - 2026-01-01\n", "1.9.0", True, False),
        ("## [Unreleased]\n\n" + OLD, "1.1.0", False, False),
        ("## [1.1.0] - 2027-01-02\n\n" + OLD, "1.1.0", False, True),
        ("## [1.1.0] - 2027-01-02\n\n" + OLD, "1.1.0", True, True),
        ("## [1.1.0]\n\n" + OLD, "1.1.0", False, False),
        ("## [1.1.0] - 2027-01-02\n\n" + OLD, "1.2.0", False, False),
        ("## [1.1.0] - 2027-01-02\n\n" + OLD, "1.2.0", True, False),
        ("# Changelog\n\nNothing yet.\n", "1.0.0", True, False),
    ]

    def test_cases(self):
        for text, version, check, accepted in self.CASES:
            with self.subTest(top=text.split("\n")[0], version=version, check=check):
                if accepted:
                    self.assertEqual(rv.changelog(text, version, check), version)
                else:
                    with self.assertRaises(rv.Mismatch) as caught:
                        rv.changelog(text, version, check)
                    self.assertIn("CHANGELOG.md", str(caught.exception))

    def test_mismatch_names_both(self):
        with self.assertRaises(rv.Mismatch) as caught:
            rv.changelog("## [1.1.0] - 2027-01-02\n", "1.2.0", False)
        self.assertIn("[1.1.0]", str(caught.exception))
        self.assertIn("1.2.0", str(caught.exception))


class DllVersion(unittest.TestCase):
    def dll(self, data):
        with tempfile.NamedTemporaryFile(suffix=".dll", delete=False) as f:
            f.write(data)
        self.addCleanup(os.unlink, f.name)
        return f.name

    def test_fixed_file_info(self):
        # Signature, struct version, then the file version as two DWORDs: 2.10 and 3.4.
        info = struct.pack("<IIII", 0xFEEF04BD, 0x00010000, (2 << 16) | 10, (3 << 16) | 4)
        self.assertEqual(rv.dll(self.dll(b"MZ" + b"\0" * 100 + info)), "2.10.3")

    def test_no_resource(self):
        with self.assertRaises(rv.Mismatch):
            rv.dll(self.dll(b"MZ" + b"\0" * 100))


if __name__ == "__main__":
    unittest.main()
