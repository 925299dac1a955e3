#!/usr/bin/env python3
"""Prints one table from the benchmark programs' JSON output: each figure, its baseline from
the same run, the ratio, the goal and whether it holds. bench/run.sh runs every program once
per round (NAME.ROUND.json), each figure beside its baselines: a ratio is taken within each
round, and the median of those ratios counts; a figure shown alone is its median over the
rounds. A round that failed to give a figure is left out of that figure's rows, and said so
under the table. Exits 1 when a goal is not held or a row is missing, naming which."""
import json
import pathlib
import statistics
import sys

MIB = 1 << 20

# What a Wine row says when this run had no Windows builds or no Wine: not measured, and no
# failure of the run.
NO_WINE = "no Windows DLL under Wine in this run"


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
    """One dictionary of runs by name for each round, in the order of the rounds."""
    by_round = {}
    for path in pathlib.Path(folder).glob("*.json"):
        name, _, number = path.stem.rpartition(".")
        by_round.setdefault(int(number) if name and number.isdigit() else 1, []).append(path)
    return [load_round(sorted(paths)) for _, paths in sorted(by_round.items())]


class Rounds:
    """The rounds of one run. Each figure is a function of one round's runs; a round where
    it fails is left out, and noted in `failed` (what failed: the round numbers)."""

    def __init__(self, rounds):
        self.rounds = rounds
        self.failed = {}

    def values(self, of):
        """of(runs) for each round that gives it; LookupError when none does."""
        out, why = [], None
        for number, runs in enumerate(self.rounds, 1):
            try:
                out.append(of(runs))
            except LookupError as e:
                why = e
                self.failed.setdefault(str(e), set()).add(number)
        if not out:
            raise why or LookupError("no rounds")
        return out

    def median(self, get, *names):
        return statistics.median(self.values(lambda runs: get(runs, *names)))

    def each(self, get, *names):
        return self.values(lambda runs: get(runs, *names))

    def paired(self, get, name, base):
        """The median of the ratios within each round."""
        return statistics.median(self.values(lambda runs: get(runs, name) / get(runs, base)))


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


def higher(r, unit, name, base, base_label, goal, fmt="{:.1f}", get=rate):
    """A figure where more is better, against its baseline of the same rounds."""
    ours, theirs = r.median(get, name), r.median(get, base)
    ratio = r.paired(get, name, base)
    return (f"{fmt.format(ours)} {unit}", f"{fmt.format(theirs)} {unit} ({base_label})", ratio,
            None if goal is None else ratio >= goal)


def at_least(goal):
    return "" if goal is None else f">= {goal}"


# Each section gives (figure, goal text, make) per line; make() gives (value text, baseline
# text, ratio, holds), so that a figure no round gave costs only its own line.
def rows(r):
    out = [("version through the C ABI", at_least(0.7),
            lambda: higher(r, "calls/s", "version/library", "version/curl",
                           "bare curl, same octets", 0.7, "{:.0f}", calls)),
           ("sendDocumentFN 64 MiB", at_least(0.7),
            lambda: higher(r, "MB/s", "sendDocumentFN/library", "sendDocumentFN/curl",
                           "bare curl streaming the file, 1 MiB buffers", 0.7))]
    for figure, name in (("receiveDocumentFN 64 MiB", "receiveDocumentFN"),
                         ("receiveDocumentFN 1 GiB", "receiveDocumentFN_1GiB")):
        out.append((figure, at_least(0.7),
                    lambda name=name: higher(r, "MB/s", f"{name}/library", f"{name}/curl",
                                             "bare curl download to a file, 1 MiB buffers", 0.7)))

    # The worst round counts: the growth must stay small for any size.
    def large_growth():
        ours = max(r.each(peak, "receiveDocumentFN_1GiB/library"))
        theirs = max(r.each(peak, "receiveDocumentFN_1GiB/curl"))
        size = r.median(counter, "receiveDocumentFN_1GiB/library", "size_bytes")
        return (f"{ours / MIB:.2f} MiB", f"{size / MIB:.0f} MiB document; bare curl "
                f"{theirs / MIB:.2f} MiB", ours / size, ours <= 16 * MIB)
    out.append(("peak memory growth, receiveDocumentFN 1 GiB", "<= 16 MiB", large_growth))

    def growth(name, goal):
        grown, size = max(r.each(peak, name)), r.median(counter, name, "size_bytes")
        ratio = grown / size
        return (f"{grown / MIB:.1f} MiB", f"{size / MIB:.0f} MiB (document size)", ratio,
                ratio <= goal)
    for figure, name, goal in (("peak memory, sendDocumentFN 64 MiB", "peak/sendDocumentFN", 3),
                               ("peak memory, receiveDocumentFN 64 MiB", "peak/receiveDocumentFN",
                                4)):
        out.append((figure, f"<= {goal}", lambda name=name, goal=goal: growth(name, goal)))
    for figure, name, base in (
            ("WritePack one 64 MiB document", "WritePack/one_64MiB_document",
             "libzip/write/one_64MiB_entry"),
            ("WritePack 512 x 128 KiB attachments", "WritePack/512_attachments_128KiB",
             "libzip/write/512_entries_128KiB"),
            ("ReadPack one 64 MiB document", "ReadPack/one_64MiB_document",
             "libzip/extract/one_64MiB_document"),
            ("ReadPack 512 x 128 KiB attachments", "ReadPack/512_attachments_128KiB",
             "libzip/extract/512_attachments_128KiB")):
        out.append((figure, at_least(0.9), lambda name=name, base=base: higher(
            r, "MB/s", name, base, "libzip, level 1", 0.9)))
    # The fast path: libdeflate inflating against libzip's own reading of the same pack.
    for figure, name in (("ReadPack one 64 MiB document, libdeflate", "one_64MiB_document"),
                         ("ReadPack 512 x 128 KiB attachments, libdeflate",
                          "512_attachments_128KiB")):
        out.append((figure, at_least(1.1), lambda name=name: higher(
            r, "MB/s", f"ReadPack/{name}", f"ReadPack_libzip_inflate/{name}",
            "the same ReadPack, libzip inflating", 1.1)))
    out.append(("CodeText 1 MiB", "", lambda: (f"{r.median(rate, 'CodeText/1MiB'):.1f} MB/s",
                                               "none", None, None)))

    def envelope():
        ours, theirs = r.median(micros, "envelope/library"), r.median(micros, "envelope/libxml2")
        ratio = r.paired(micros, "envelope/library", "envelope/libxml2")
        return f"{ours:.1f} us", f"{theirs:.1f} us (libxml2 parse + serialise)", ratio, ratio <= 2.0
    out.append(("ParseEnvelope + BuildEnvelopeXml", "<= 2.0", envelope))
    return out


def per_invoice(runs, name, who):
    """Microseconds per invoice (a send and a receive) of `who` in the figure `name`."""
    return counter(runs, name, f"{who}_us")


def invoices(r):
    """The everyday workload: small invoices sent, then received into a folder on a disk."""
    def against_synced(name):
        ours = r.median(per_invoice, name, "library")
        theirs = r.median(per_invoice, name, "curl_durable")
        ratio = statistics.median(r.values(lambda runs: per_invoice(runs, name, "curl_durable") /
                                           per_invoice(runs, name, "library")))
        return (f"{ours:.0f} us each",
                f"{theirs:.0f} us (bare curl, one connection, file and folder synced)", ratio,
                ratio >= 0.8)

    def durability(name):
        ours = r.median(per_invoice, name, "library")
        unsynced = r.median(per_invoice, name, "curl")
        return (f"{ours - unsynced:.0f} us each",
                f"{unsynced:.0f} us (the same bare curl, no sync, no rename)", unsynced / ours, None)
    out = []
    for count in (100, 1000, 10000):
        name = f"invoices/{count}/"
        out.append((f"{count:,} invoices of 5-20 KiB, sent and received", at_least(0.8),
                    lambda name=name: against_synced(name)))
        out.append((f"  durability cost at {count:,}", "", lambda name=name: durability(name)))

    # Linear: the cost per invoice grows from 100 to 10,000 no more than the baseline's,
    # which does the same file work on the same disk.
    def growth(runs, who):
        return per_invoice(runs, "invoices/10000/", who) / per_invoice(runs, "invoices/100/", who)

    def linear():
        ours = statistics.median(r.values(lambda runs: growth(runs, "library") /
                                          growth(runs, "curl_durable")))
        return (f"{ours:.2f}", f"{r.median(growth, 'curl_durable'):.2f} for the synced baseline "
                "itself", ours, ours <= 1.25)
    out.append(("cost per invoice, 10,000 over 100, beside the baseline's", "<= 1.25", linear))
    return out


def informational(r):
    out = [("sendDocumentFN 64 MiB, beside read + POST", "", lambda: higher(
        r, "MB/s", "sendDocumentFN/library", "sendDocumentFN/curl_file_read",
        "file read, then bare curl POST", None))]
    # The calls that hold the envelope work: what a fast path in it would have to move.
    for figure, name in (("setEnvelopeFN, typical pack of 4 files of 1 KiB", "envelope/setEnvelopeFN"),
                         ("getPackFN, the same pack", "envelope/getPackFN")):
        out.append((figure, "", lambda name=name: (f"{r.median(micros, name):.1f} us", "none",
                                                   None, None)))
    return out


def wine(r, label):
    """One Windows DLL under Wine against plain Winsock (the ceiling) and bare libcurl built
    for MinGW from the same libraries, all in one prefix against one server."""
    out = []
    for call in ("sendDocumentFN", "receiveDocumentFN"):
        name = f"{label}/{call}"
        figure = f"{call} 64 MiB, {label} DLL under Wine"
        out.append((figure, at_least(0.3), lambda name=name: higher(
            r, "MB/s", f"{name}/dll", f"{name}/winsock", "plain Winsock, same prefix and server",
            0.3)))
        # A received file is committed durably, so its goal is against bare libcurl doing the
        # same; the figure against bare libcurl writing straight into the target stays beside.
        durable = call == "receiveDocumentFN"
        out.append((figure, at_least(None if durable else 0.9), lambda name=name, goal=(
            None if durable else 0.9): higher(r, "MB/s", f"{name}/dll", f"{name}/curl",
                                              "bare libcurl for MinGW, 1 MiB buffers", goal)))
        if durable:
            out.append((figure, at_least(0.9), lambda name=name: higher(
                r, "MB/s", f"{name}/dll", f"{name}/curl-durable",
                "the same, new file flushed and moved over the target", 0.9)))

    def working_set(name):
        grown = max(r.each(peak, name))
        before = r.median(counter, name, "before_bytes")
        size = r.median(counter, name, "size_bytes")
        return (f"{grown / MIB:.1f} MiB", f"{before / MIB:.1f} MiB before the call; "
                f"{size / MIB:.0f} MiB document", grown / size, None)
    for call in ("sendDocumentFN", "receiveDocumentFN"):
        out.append((f"working set growth of the {label} process, {call} 64 MiB", "",
                    lambda name=f"{label}/{call}/dll": working_set(name)))
    return out + wine_packs(r, label)


def wine_packs(r, label):
    """The pack figures under Wine: the library's pack code built as the DLL is, beside bare
    libzip from the same libraries, each group in turn within one process."""
    out = []
    for pack, figure, written in (
            ("one_64MiB_document", "one 64 MiB document", "one_64MiB_entry"),
            ("512_attachments_128KiB", "512 x 128 KiB attachments", "512_entries_128KiB")):
        for call, base, base_label, goal in (
                ("WritePack", f"libzip/write/{written}", "libzip, level 1, same libraries", 0.9),
                ("ReadPack", f"libzip/extract/{pack}", "libzip, level 1, same libraries", 0.9),
                ("ReadPack", f"ReadPack_libzip_inflate/{pack}",
                 "the same ReadPack, libzip inflating", 1.1)):
            fast = ", libdeflate" if "inflate" in base else ""
            out.append((f"{call} {figure}{fast}, {label} build under Wine", at_least(goal),
                        lambda name=f"{label}/{call}/{pack}", base=f"{label}/{base}",
                        base_label=base_label, goal=goal: higher(r, "MB/s", name, base,
                                                                 base_label, goal)))
    return out


def ratio_text(ratio, goal, holds):
    """Two decimals, or as many as it takes for the printed ratio to be on its goal's side."""
    op, _, limit = goal.partition(" ")
    try:
        limit = float(limit)
    except ValueError:
        limit = None
    for digits in (2, 3, 4):
        text = f"{ratio:.{digits}f}"
        if holds is None or limit is None or (float(text) >= limit if op == ">=" else
                                              float(text) <= limit) == holds:
            break
    return text


def report(r, lines):
    """The table and the notes under it, and the exit status: 1 when a goal is not held or a
    row is missing."""
    header = ("Figure", "Library", "Baseline (same run)", "Ratio", "Goal", "Holds")
    table, missing, not_held, absent = [header], [], [], set()
    for figure, goal, make in lines:
        try:
            value, base, ratio, holds = make()
        except LookupError as e:
            # Only where this run has the Windows builds and Wine; without them nothing fails.
            if NO_WINE in str(e):
                absent.add(figure.rpartition(", ")[2])
                continue
            missing.append(f"{figure}: {e}")
            table.append((figure, "not measured", str(e), "", goal, "NO"))
            continue
        ratio_shown = "" if ratio is None else ratio_text(ratio, goal, holds)
        if holds is False:
            not_held.append(f"{figure}: {ratio_shown}, goal {goal}")
        table.append((figure, value, base, ratio_shown, goal,
                      "" if holds is None else ("yes" if holds else "NO")))
    widths = [max(len(row[i]) for row in table) for i in range(len(header))]
    out = []
    for n, row in enumerate(table):
        out.append("  ".join(cell.ljust(widths[i]) for i, cell in enumerate(row)).rstrip())
        if n == 0:
            out.append("  ".join("-" * w for w in widths))
    out.append(f"\n{len(r.rounds)} rounds; each ratio is the median of the ratios within a round.")
    for what, numbers in sorted(r.failed.items()):
        # One that failed in every round is a missing row.
        if NO_WINE not in what and len(numbers) < len(r.rounds):
            out.append(f"failed in {len(numbers)} of {len(r.rounds)} rounds (round "
                       f"{', '.join(map(str, sorted(numbers)))}): {what}; its figures come from "
                       "the other rounds")
    out += [f"not measured: {what} ({NO_WINE})" for what in sorted(absent)]
    out += [f"missing: {line}" for line in missing]
    out += [f"goal not held: {line}" for line in not_held]
    return out, 1 if missing or not_held else 0


def main():
    r = Rounds(load(sys.argv[1]))
    lines = rows(r) + invoices(r) + informational(r)
    for label in ("wine32", "wine64"):
        lines += wine(r, label)
    out, status = report(r, lines)
    print("\n".join(out))
    return status


if __name__ == "__main__":
    sys.exit(main())
