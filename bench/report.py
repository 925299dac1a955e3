#!/usr/bin/env python3
"""Prints one table from the benchmark programs' JSON output: each figure, its baseline from
the same run, the ratio, the goal and whether it holds. Medians of the repetitions count."""
import json
import pathlib
import sys

MIB = 1 << 20


def load(folder):
    runs = {}
    peaks = {}  # the largest peak_bytes of the single runs of each name
    for path in sorted(pathlib.Path(folder).glob("*.json")):
        for b in json.loads(path.read_text()).get("benchmarks", []):
            if b.get("error_occurred"):
                runs[b["run_name"]] = {"error": b.get("error_message", "failed")}
                continue
            if b.get("run_type") != "aggregate" and "peak_bytes" in b:
                peaks[b["run_name"]] = max(peaks.get(b["run_name"], 0), b["peak_bytes"])
            if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
                continue
            # A median replaces the single runs it sums up.
            if b.get("run_type") == "aggregate" or b["run_name"] not in runs:
                runs[b["run_name"]] = b
    for name, peak in peaks.items():
        if "error" not in runs[name]:
            runs[name]["worst_peak_bytes"] = peak
    return runs


def find(runs, name):
    for key, value in runs.items():
        if key == name or key.startswith(name + "/"):
            if "error" in value:
                raise LookupError(f"{name}: {value['error']}")
            return value
    raise LookupError(f"{name}: not measured")


def worst(runs, name):
    """The largest peak_bytes of any single run of `name`."""
    return find(runs, name)["worst_peak_bytes"]


def rate(runs, name):
    return find(runs, name)["bytes_per_second"] / 1e6


def calls(runs, name):
    return find(runs, name)["items_per_second"]


def micros(runs, name):
    b = find(runs, name)
    scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[b["time_unit"]]
    return b["real_time"] * scale


def rows(runs):
    """(figure, value text, baseline text, ratio, goal text, holds) per line."""
    def higher(figure, unit, name, base, base_label, goal, fmt="{:.1f}", get=rate):
        ours, theirs = get(runs, name), get(runs, base)
        ratio = ours / theirs
        return (figure, f"{fmt.format(ours)} {unit}", f"{fmt.format(theirs)} {unit} ({base_label})",
                ratio, f">= {goal}", ratio >= goal)

    out = [
        higher("version through the C ABI", "calls/s", "version/library", "version/curl",
               "bare curl, same octets", 0.7, "{:.0f}", calls),
        higher("sendDocumentFN 64 MiB", "MB/s", "sendDocumentFN/library", "sendDocumentFN/curl",
               "bare curl POST", 0.7),
        higher("receiveDocumentFN 64 MiB", "MB/s", "receiveDocumentFN/library",
               "receiveDocumentFN/curl", "bare curl download to a file", 0.7),
        higher("receiveDocumentFN 1 GiB", "MB/s", "receiveDocumentFN_1GiB/library",
               "receiveDocumentFN_1GiB/curl", "bare curl download to a file", 0.7),
    ]
    # The worst repetition counts: the growth must stay small for any size.
    ours, theirs = worst(runs, "receiveDocumentFN_1GiB/library"), worst(
        runs, "receiveDocumentFN_1GiB/curl")
    size = find(runs, "receiveDocumentFN_1GiB/library")["size_bytes"]
    out.append(("peak memory growth, receiveDocumentFN 1 GiB", f"{ours / MIB:.2f} MiB",
                f"{size / MIB:.0f} MiB document; bare curl {theirs / MIB:.2f} MiB", ours / size,
                "<= 16 MiB", ours <= 16 * MIB))
    for figure, name, goal in (("peak memory, sendDocumentFN 64 MiB", "peak/sendDocumentFN", 3),
                               ("peak memory, receiveDocumentFN 64 MiB", "peak/receiveDocumentFN",
                                4)):
        b = find(runs, name)
        ratio = b["peak_bytes"] / b["size_bytes"]
        out.append((figure, f"{b['peak_bytes'] / MIB:.1f} MiB",
                    f"{b['size_bytes'] / MIB:.0f} MiB (document size)", ratio, f"<= {goal}",
                    ratio <= goal))
    for figure, name, base in (
            ("WritePack one 64 MiB document", "WritePack/one_64MiB_document",
             "libzip/write/one_64MiB_entry"),
            ("WritePack 512 x 128 KiB attachments", "WritePack/512_attachments_128KiB",
             "libzip/write/one_64MiB_entry"),
            ("ReadPack one 64 MiB document", "ReadPack/one_64MiB_document",
             "libzip/extract/one_64MiB_document"),
            ("ReadPack 512 x 128 KiB attachments", "ReadPack/512_attachments_128KiB",
             "libzip/extract/512_attachments_128KiB")):
        out.append(higher(figure, "MB/s", name, base, "libzip, level 1", 0.9))
    out.append(("CodeText 1 MiB", f"{rate(runs, 'CodeText/1MiB'):.1f} MB/s", "none", None, "",
                None))
    ours, theirs = micros(runs, "envelope/library"), micros(runs, "envelope/libxml2")
    ratio = ours / theirs
    out.append(("ParseEnvelope + BuildEnvelopeXml", f"{ours:.1f} us",
                f"{theirs:.1f} us (libxml2 parse + serialise)", ratio, "<= 2.0", ratio <= 2.0))
    return out


def informational(runs):
    ours, theirs = rate(runs, "sendDocumentFN/library"), rate(runs, "sendDocumentFN/curl_file_read")
    out = [("sendDocumentFN 64 MiB, beside read + POST", f"{ours:.1f} MB/s",
            f"{theirs:.1f} MB/s (file read, then bare curl POST)", ours / theirs, "", None)]
    # The calls that hold the envelope work: what a fast path in it would have to move.
    for figure, name in (("setEnvelopeFN, typical pack of 4 files of 1 KiB", "envelope/setEnvelopeFN"),
                         ("getPackFN, the same pack", "envelope/getPackFN")):
        out.append((figure, f"{micros(runs, name):.1f} us", "none", None, "", None))
    return out


def wine(runs):
    """The 32-bit DLL under Wine beside the Linux library of the same run: no goal yet."""
    out = []
    for call in ("sendDocumentFN", "receiveDocumentFN"):
        ours, theirs = rate(runs, f"wine32/{call}"), rate(runs, f"{call}/library")
        out.append((f"{call} 64 MiB, 32-bit DLL under Wine", f"{ours:.1f} MB/s",
                    f"{theirs:.1f} MB/s (Linux library)", ours / theirs, "", None))
    for call in ("sendDocumentFN", "receiveDocumentFN"):
        b = find(runs, f"wine32/{call}")
        peak = worst(runs, f"wine32/{call}")
        out.append((f"peak memory of the 32-bit process, {call} 64 MiB", f"{peak / MIB:.1f} MiB",
                    f"{b['before_bytes'] / MIB:.1f} MiB before the call; "
                    f"{b['size_bytes'] / MIB:.0f} MiB document", peak / b["size_bytes"], "", None))
    return out


def main():
    runs = load(sys.argv[1])
    header = ("Figure", "Library", "Baseline (same run)", "Ratio", "Goal", "Holds")
    lines = []
    failures = []
    for make in (rows, informational):
        try:
            lines += make(runs)
        except LookupError as e:
            failures.append(str(e))
    # Only where this run has the 32-bit DLL and Wine; a missing one fails nothing.
    notes = []
    try:
        lines += wine(runs)
    except LookupError as e:
        notes.append(str(e))
    table = [header] + [
        (f, v, b, "" if r is None else f"{r:.2f}", g, "" if h is None else ("yes" if h else "NO"))
        for f, v, b, r, g, h in lines]
    widths = [max(len(row[i]) for row in table) for i in range(len(header))]
    for n, row in enumerate(table):
        print("  ".join(cell.ljust(widths[i]) for i, cell in enumerate(row)).rstrip())
        if n == 0:
            print("  ".join("-" * w for w in widths))
    for failure in failures:
        print(f"missing: {failure}")
    for note in notes:
        print(f"not measured: {note}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
