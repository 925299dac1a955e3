"""bench/report.py on made-up rounds of the Wine rows: a round that failed costs only itself,
a goal missed or a row missing makes the exit status 1 and is named, and a run without Wine
fails nothing."""
import sys
import unittest

sys.path.insert(0, sys.argv.pop(1))
import report  # noqa: E402

NO_WINE = {"error": "no Windows DLL under Wine in this run (Wine or MinGW missing)"}


def transfer(mb_per_s):
    return {"bytes_per_second": mb_per_s * 1e6, "peak_bytes": 1 << 20,
            "before_bytes": 20 << 20, "size_bytes": 64 << 20}


def wine_round(dll=900.0, curl=1000.0, winsock=2000.0, **replaced):
    runs = {}
    for call in ("sendDocumentFN", "receiveDocumentFN"):
        for kind, rate in (("dll", dll), ("curl", curl), ("winsock", winsock)):
            runs[f"wine32/{call}/{kind}/iterations:3/manual_time"] = transfer(rate)
    runs["wine32/receiveDocumentFN/curl-durable/iterations:3/manual_time"] = transfer(curl)
    for pack in ("one_64MiB_document", "512_attachments_128KiB"):
        for name, rate in ((f"WritePack/{pack}", 250.0), (f"ReadPack/{pack}", 1000.0),
                           (f"ReadPack_libzip_inflate/{pack}", 450.0),
                           (f"libzip/extract/{pack}", 450.0)):
            runs[f"wine32/{name}/iterations:1/manual_time"] = transfer(rate)
    for written in ("one_64MiB_entry", "512_entries_128KiB"):
        runs[f"wine32/libzip/write/{written}/iterations:1/manual_time"] = transfer(250.0)
    for name, value in replaced.items():
        key = next(k for k in runs if k.startswith(f"wine32/{name}/"))
        runs[key] = value
    return runs


def run(rounds):
    r = report.Rounds(rounds)
    return report.report(r, report.wine(r, "wine32"))


class Report(unittest.TestCase):
    def test_cases(self):
        failed = {"error": "the process for receive failed"}
        cases = [
            # (what, rounds, exit status, lines the notes must hold, lines they must not)
            ("all held", [wine_round()] * 3, 0, [], ["goal not held", "missing", "failed in"]),
            ("one round's baseline failed: the others count",
             [wine_round(), wine_round(**{"receiveDocumentFN/curl": failed}), wine_round()], 0,
             ["failed in 1 of 3 rounds (round 2): wine32/receiveDocumentFN/curl: the process "
              "for receive failed"], ["missing", "goal not held"]),
            ("a goal missed", [wine_round(dll=850.0)] * 3, 1,
             ["goal not held: sendDocumentFN 64 MiB, wine32 DLL under Wine: 0.85, goal >= 0.9",
              "goal not held: receiveDocumentFN 64 MiB, wine32 DLL under Wine: 0.85"], []),
            ("a ratio just short of its goal shows it", [wine_round(dll=899.6)] * 3, 1,
             ["wine32 DLL under Wine: 0.8996, goal >= 0.9"], []),
            ("failed in every round", [wine_round(**{"receiveDocumentFN/curl": failed})] * 2, 1,
             ["missing: receiveDocumentFN 64 MiB, wine32 DLL under Wine: "
              "wine32/receiveDocumentFN/curl: the process for receive failed"], []),
            ("not run at all", [{k: NO_WINE for k in wine_round()}] * 2, 0,
             ["not measured: wine32 DLL under Wine", "not measured: wine32 build under Wine"],
             ["missing", "goal not held", "failed in"]),
            ("a pack figure missed its goal", [wine_round(**{
                "ReadPack/one_64MiB_document": transfer(480.0)})] * 3, 1,
             ["goal not held: ReadPack one 64 MiB document, libdeflate, wine32 build under "
              "Wine: 1.07, goal >= 1.1"], ["missing"]),
        ]
        for what, rounds, status, present, absent in cases:
            with self.subTest(what):
                out, got = run(rounds)
                text = "\n".join(out)
                self.assertEqual(got, status, text)
                for line in present:
                    self.assertIn(line, text)
                for line in absent:
                    self.assertNotIn(line, text)

    def test_round_order_is_numeric(self):
        import json
        import pathlib
        import tempfile
        with tempfile.TemporaryDirectory() as folder:
            for number in (2, 10):
                pathlib.Path(folder, f"service.{number}.json").write_text(json.dumps(
                    {"benchmarks": [{"run_name": "x", "run_type": "iteration", "n": number}]}))
            self.assertEqual([runs["x"]["n"] for runs in report.load(folder)], [2, 10])


if __name__ == "__main__":
    unittest.main()
