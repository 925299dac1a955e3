#!/usr/bin/env python3
"""Prints one table from the benchmark programs' JSON output: each figure, its baseline from
the same run, the ratio, the goal and whether it holds. bench/run.sh runs every program once
per round (NAME.ROUND.json), each figure beside its baselines: a ratio is taken within each
round, and the median of those ratios counts; a figure shown alone is its median over the
rounds."""
import json
import pathlib
import statistics
import sys

MIB = 1 << 20


def load_round(paths):
    runs = {}
    for path in paths:
        for b in json.loads(path.read_text()).get("benchmarks", []):
            if b.get("error_occurred"):
                runs[b["run_name"]] = {"error": b.get("error_message", "failed")}
            elif b.get("run_type") != "aggregate":
                runs[b["run_name"]] = b
    return runs


def load(folder):
    """One dictionary of runs by name for each round."""
    by_round = {}
    for path in sorted(pathlib.Path(folder).glob("*.json")):
        name, _, number = path.stem.rpartition(".")
        by_round.setdefault(number if name else "1", []).append(path)
    return [load_round(paths) for _, paths in sorted(by_round.items())]


class Rounds:
    """The rounds of one run; each accessor gives one value per round."""

    def __init__(self, rounds):
        self.rounds = rounds

    def each(self, get, *names):
        return [get(runs, *names) for runs in self.rounds]

    def median(self, get, *names):
        return statistics.median(self.each(get, *names))

    def paired(self, get, name, base):
        """The median of the ratios within each round."""
        return statistics.median(get(runs, name) / get(runs, base) for runs in self.rounds)


def find(runs, name):
    for key, value in runs.items():
        if key == name or key.startswith(name if name.endswith("/") else name + "/"):
            if "error" in value:
                raise LookupError(f"{name}: {value['error']}")
            return value
    raise LookupError(f"{name}: not measured")


def peak(runs, name):
    return find(runs, name)["peak_bytes"]


def counter(runs, name, key):
    return find(runs, name)[key]


def rate(runs, name):
    return find(runs, name)["bytes_per_second"] / 1e6


def calls(runs, name):
    return find(runs, name)["items_per_second"]


def micros(runs, name):
    b = find(runs, name)
    scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[b["time_unit"]]
    return b["real_time"] * scale


def higher(r, figure, unit, name, base, base_label, goal, fmt="{:.1f}", get=rate):
    """A figure where more is better, against its baseline of the same rounds."""
    ours, theirs = r.median(get, name), r.median(get, base)
    ratio = r.paired(get, name, base)
    return (figure, f"{fmt.format(ours)} {unit}", f"{fmt.format(theirs)} {unit} ({base_label})",
            ratio, "" if goal is None else f">= {goal}", None if goal is None else ratio >= goal)


def rows(r):
    """(figure, value text, baseline text, ratio, goal text, holds) per line."""
    out = [
        higher(r, "version through the C ABI", "calls/s", "version/library", "version/curl",
               "bare curl, same octets", 0.7, "{:.0f}", calls),
        higher(r, "sendDocumentFN 64 MiB", "MB/s", "sendDocumentFN/library", "sendDocumentFN/curl",
               "bare curl streaming the file, 1 MiB buffers", 0.7),
        higher(r, "receiveDocumentFN 64 MiB", "MB/s", "receiveDocumentFN/library",
               "receiveDocumentFN/curl", "bare curl download to a file, 1 MiB buffers", 0.7),
        higher(r, "receiveDocumentFN 1 GiB", "MB/s", "receiveDocumentFN_1GiB/library",
               "receiveDocumentFN_1GiB/curl", "bare curl download to a file, 1 MiB buffers", 0.7),
    ]
    # The worst round counts: the growth must stay small for any size.
    ours = max(r.each(peak, "receiveDocumentFN_1GiB/library"))
    theirs = max(r.each(peak, "receiveDocumentFN_1GiB/curl"))
    size = r.median(counter, "receiveDocumentFN_1GiB/library", "size_bytes")
    out.append(("peak memory growth, receiveDocumentFN 1 GiB", f"{ours / MIB:.2f} MiB",
                f"{size / MIB:.0f} MiB document; bare curl {theirs / MIB:.2f} MiB", ours / size,
                "<= 16 MiB", ours <= 16 * MIB))
    for figure, name, goal in (("peak memory, sendDocumentFN 64 MiB", "peak/sendDocumentFN", 3),
                               ("peak memory, receiveDocumentFN 64 MiB", "peak/receiveDocumentFN",
                                4)):
        grown, size = max(r.each(peak, name)), r.median(counter, name, "size_bytes")
        ratio = grown / size
        out.append((figure, f"{grown / MIB:.1f} MiB", f"{size / MIB:.0f} MiB (document size)",
                    ratio, f"<= {goal}", ratio <= goal))
    for figure, name, base in (
            ("WritePack one 64 MiB document", "WritePack/one_64MiB_document",
             "libzip/write/one_64MiB_entry"),
            ("WritePack 512 x 128 KiB attachments", "WritePack/512_attachments_128KiB",
             "libzip/write/one_64MiB_entry"),
            ("ReadPack one 64 MiB document", "ReadPack/one_64MiB_document",
             "libzip/extract/one_64MiB_document"),
            ("ReadPack 512 x 128 KiB attachments", "ReadPack/512_attachments_128KiB",
             "libzip/extract/512_attachments_128KiB")):
        out.append(higher(r, figure, "MB/s", name, base, "libzip, level 1", 0.9))
    # The fast path: libdeflate inflating against libzip's own reading of the same pack.
    for figure, name in (("ReadPack one 64 MiB document, libdeflate", "one_64MiB_document"),
                         ("ReadPack 512 x 128 KiB attachments, libdeflate",
                          "512_attachments_128KiB")):
        out.append(higher(r, figure, "MB/s", f"ReadPack/{name}", f"ReadPack_libzip_inflate/{name}",
                          "the same ReadPack, libzip inflating", 1.1))
    out.append(("CodeText 1 MiB", f"{r.median(rate, 'CodeText/1MiB'):.1f} MB/s", "none", None, "",
                None))
    ours, theirs = r.median(micros, "envelope/library"), r.median(micros, "envelope/libxml2")
    ratio = r.paired(micros, "envelope/library", "envelope/libxml2")
    out.append(("ParseEnvelope + BuildEnvelopeXml", f"{ours:.1f} us",
                f"{theirs:.1f} us (libxml2 parse + serialise)", ratio, "<= 2.0", ratio <= 2.0))
    return out


def per_invoice(runs, name, who):
    """Microseconds per invoice (a send and a receive) of `who` in the figure `name`."""
    return counter(runs, name, f"{who}_us")


def invoices(r):
    """The everyday workload: small invoices sent, then received into a folder on a disk."""
    out = []
    for count in (100, 1000, 10000):
        name = f"invoices/{count}/"
        ours = r.median(per_invoice, name, "library")
        theirs = r.median(per_invoice, name, "curl_durable")
        ratio = statistics.median(per_invoice(runs, name, "curl_durable") /
                                  per_invoice(runs, name, "library") for runs in r.rounds)
        out.append((f"{count:,} invoices of 5-20 KiB, sent and received", f"{ours:.0f} us each",
                    f"{theirs:.0f} us (bare curl, one connection, file and folder synced)", ratio,
                    ">= 0.8", ratio >= 0.8))
        unsynced = r.median(per_invoice, name, "curl")
        out.append((f"  durability cost at {count:,}", f"{ours - unsynced:.0f} us each",
                    f"{unsynced:.0f} us (the same bare curl, no sync, no rename)",
                    unsynced / ours, "", None))
    # Linear: the cost per invoice grows from 100 to 10,000 no more than the baseline's,
    # which does the same file work on the same disk.
    def growth(runs, who):
        return per_invoice(runs, "invoices/10000/", who) / per_invoice(runs, "invoices/100/", who)
    ours = statistics.median(growth(runs, "library") / growth(runs, "curl_durable")
                             for runs in r.rounds)
    out.append(("cost per invoice, 10,000 over 100, beside the baseline's", f"{ours:.2f}",
                f"{r.median(growth, 'curl_durable'):.2f} for the synced baseline itself", ours,
                "<= 1.25", ours <= 1.25))
    return out


def informational(r):
    out = [higher(r, "sendDocumentFN 64 MiB, beside read + POST", "MB/s", "sendDocumentFN/library",
                  "sendDocumentFN/curl_file_read", "file read, then bare curl POST", None)]
    # The calls that hold the envelope work: what a fast path in it would have to move.
    for figure, name in (("setEnvelopeFN, typical pack of 4 files of 1 KiB", "envelope/setEnvelopeFN"),
                         ("getPackFN, the same pack", "envelope/getPackFN")):
        out.append((figure, f"{r.median(micros, name):.1f} us", "none", None, "", None))
    return out


def wine(r, label):
    """One Windows DLL under Wine against plain Winsock (the ceiling) and bare libcurl built
    for MinGW from the same libraries, all in one prefix against one server."""
    out = []
    for call in ("sendDocumentFN", "receiveDocumentFN"):
        name = f"{label}/{call}"
        out.append(higher(r, f"{call} 64 MiB, {label} DLL under Wine", "MB/s", f"{name}/dll",
                          f"{name}/winsock", "plain Winsock, same prefix and server", 0.3))
        out.append(higher(r, f"{call} 64 MiB, {label} DLL under Wine", "MB/s", f"{name}/dll",
                          f"{name}/curl", "bare libcurl for MinGW, 1 MiB buffers", 0.9))
    for call in ("sendDocumentFN", "receiveDocumentFN"):
        name = f"{label}/{call}/dll"
        grown = max(r.each(peak, name))
        before = r.median(counter, name, "before_bytes")
        size = r.median(counter, name, "size_bytes")
        out.append((f"working set growth of the {label} process, {call} 64 MiB",
                    f"{grown / MIB:.1f} MiB", f"{before / MIB:.1f} MiB before the call; "
                    f"{size / MIB:.0f} MiB document", grown / size, "", None))
    return out


def main():
    r = Rounds(load(sys.argv[1]))
    header = ("Figure", "Library", "Baseline (same run)", "Ratio", "Goal", "Holds")
    lines = []
    failures = []
    for make in (rows, invoices, informational):
        try:
            lines += make(r)
        except LookupError as e:
            failures.append(str(e))
    # Only where this run has the Windows builds and Wine; a missing one fails nothing.
    notes = []
    for label in ("wine32", "wine64"):
        try:
            lines += wine(r, label)
        except LookupError as e:
            notes.append(str(e))
    table = [header] + [
        (f, v, b, "" if q is None else f"{q:.2f}", g, "" if h is None else ("yes" if h else "NO"))
        for f, v, b, q, g, h in lines]
    widths = [max(len(row[i]) for row in table) for i in range(len(header))]
    for n, row in enumerate(table):
        print("  ".join(cell.ljust(widths[i]) for i, cell in enumerate(row)).rstrip())
        if n == 0:
            print("  ".join("-" * w for w in widths))
    print(f"\n{len(r.rounds)} rounds; each ratio is the median of the ratios within a round.")
    for failure in failures:
        print(f"missing: {failure}")
    for note in notes:
        print(f"not measured: {note}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
