// Writing and reading packs against bare libzip doing the same zip work at deflate level 1.
// Prints the usual benchmark table, then MB/s of each pack operation and its ratio to the
// libzip baseline.
#include <benchmark/benchmark.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "ChildRun.h"
#include "PackWorkload.h"
#include "pack/UPack.h"
#include "platform/os/Messages.h"
#include "platform/zip/ZipArchive.h"

namespace {

using eolvestra::TDocument;
using eolvestra::TPack;
using namespace eolvestra::bench::packs;
using eolvestra::bench::FindWineBuild;
using eolvestra::bench::kNoWine;
using eolvestra::bench::RunOutput;
using eolvestra::bench::WineBuild;

// Bare libzip: the payload as `entries` entries into a new in-memory archive.
void LibzipWriteEntries(benchmark::State& state, std::size_t entries) {
  for (auto _ : state) LibzipWrite(entries);
  // Every figure here counts the same kTotal per iteration, whatever the entry count or the size
  // of the archive, so a ratio of two MB/s values is simply the inverse ratio of their times.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}

// Bare libzip: every entry of an archive extracted into memory.
void LibzipExtract(benchmark::State& state, const std::string& archive) {
  for (auto _ : state) benchmark::DoNotOptimize(LibzipExtractAll(archive));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}

// The pack is built once before the loop, so only turning it into an archive is timed. WritePack
// is called on the same object in every iteration.
void WritePack(benchmark::State& state, std::unique_ptr<TPack> (*make)()) {
  auto pack = make();
  for (auto _ : state) {
    auto archive = pack->WritePack();
    benchmark::DoNotOptimize(archive.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}

// The entry-by-entry path: after every call the stream holds a complete archive.
void AddPackEntryOneByOne(benchmark::State& state) {
  auto pack = AttachmentsPack();
  for (auto _ : state) {
    // Each iteration starts from an empty string, as AddPackEntry adds to whatever archive it is
    // given. Declared outside the loop, the archive would keep growing from one iteration to the
    // next.
    std::string archive;
    TPack::AddPackEntry(archive, "envelope.xml", "<envelope/>");
    for (size_t i = 0; i < kAttachments; ++i) {
      TDocument& d = pack->GetAttachments().Items(i);
      TPack::AddPackEntry(archive, d.file_name, d.Content);
    }
    benchmark::DoNotOptimize(archive.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}

// With Inflater::kLibzip, the same reading with libzip inflating the entries itself.
void ReadPack(benchmark::State& state, std::unique_ptr<TPack> (*make)(),
              eolvestra::zip::Inflater inflater) {
  // Has to be a named object: it lives until the function returns and so spans the whole timed
  // loop, while an unnamed temporary would be gone at the end of this line.
  eolvestra::zip::UseInflater use(inflater);
  std::string archive(ArchiveOf(make));
  for (auto _ : state) {
    // A new pack for each reading, so nothing is left over from the previous one. Its construction
    // and destruction are part of the measured time.
    TPack pack;
    pack.ReadPack(archive);
    benchmark::DoNotOptimize(pack.GetDocument().Content.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}

// ---- the same packs under Wine -----------------------------------------------------------

// The figures of one group as bench/windows/PackHost.exe measured them under Wine, each
// figure beside its baselines in one process: seconds a call by figure name. Run once a
// round, by the group's first figure.
const std::map<std::string, double>& WineGroup(const WineBuild& build, const std::string& group,
                                               std::string& error) {
  // Lives as long as the process. The key holds the build folder as well as the group, so two
  // builds in different folders keep separate figures for the same group.
  static std::map<std::string, std::map<std::string, double>> measured;
  const std::string key = build.folder + "/" + group;
  if (auto it = measured.find(key); it != measured.end()) return it->second;
  // The entry is created before the child runs, so a failed run is remembered as an empty map and
  // the group's later figures don't start the child again. Later insertions into a std::map leave
  // the returned reference valid.
  std::map<std::string, double>& figures = measured[key];
  std::string out;
  if (!RunOutput({"/usr/bin/env", "WINEPREFIX=" + build.prefix, build.loader,
                  build.folder + "/bench/windows/PackHost.exe", group, "3"},
                 out, error)) {
    return figures;
  }
  char name[128];
  double seconds = 0;
  // Expects lines of a name without spaces and a number: "libzip/write/one_64MiB_entry 0.5" stores
  // 0.5 under that name. Parsing stops at the first line that doesn't fit. The width 127 leaves
  // room for the terminating null in name.
  for (const char* at = out.c_str(); std::sscanf(at, "%127s %lf", name, &seconds) == 2;) {
    figures[name] = seconds;
    at = std::strchr(at, '\n');
    if (!at) break;
    ++at;
  }
  return figures;
}

void WinePack(benchmark::State& state, const std::string& arch, const std::string& group,
              const std::string& figure) {
  WineBuild build;
  if (!FindWineBuild(arch, build)) {
    state.SkipWithError(kNoWine);
    return;
  }
  // Set beforehand as the message for a child that ran but left this figure out. It also serves
  // the later figures of a group whose failed run is already cached, since WineGroup then returns
  // without touching error.
  std::string error = "PackHost printed no " + figure;
  const std::map<std::string, double>& figures = WineGroup(build, group, error);
  const auto it = figures.find(figure);
  if (it == figures.end()) {
    state.SkipWithError(error.c_str());
    return;
  }
  // Nothing is run here: the loop hands over the seconds measured in the child, which count only
  // because RegisterWine asks for manual time. One iteration is enough, as repeating it would give
  // the same value.
  for (auto _ : state) state.SetIterationTime(it->second);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}

// The figure names must match what the child prints, letter for letter, because WinePack looks
// them up by name. The group name goes to the child as an argument.
void RegisterWine() {
  const std::vector<std::pair<std::string, std::vector<std::string>>> groups = {
      {"write",
       {"WritePack/one_64MiB_document", "WritePack/512_attachments_128KiB",
        "libzip/write/one_64MiB_entry", "libzip/write/512_entries_128KiB"}},
      {"read-one",
       {"ReadPack/one_64MiB_document", "ReadPack_libzip_inflate/one_64MiB_document",
        "libzip/extract/one_64MiB_document"}},
      {"read-512",
       {"ReadPack/512_attachments_128KiB", "ReadPack_libzip_inflate/512_attachments_128KiB",
        "libzip/extract/512_attachments_128KiB"}},
  };
  for (const auto& [arch, label] : {std::pair{"X86", "wine32"}, std::pair{"X64", "wine64"}}) {
    for (const auto& [group, figures] : groups) {
      for (const std::string& figure : figures) {
        // The benchmark keeps its own copies of these arguments, so it can run long after the loop
        // variables are gone.
        benchmark::RegisterBenchmark((std::string(label) + "/" + figure).c_str(), WinePack,
                                     std::string(arch), group, figure)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
      }
    }
  }
}

void Register() {
  auto tune = [](benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
  };
  // ReadPack beside libzip inflating the same pack; odd rounds start the other way.
  const char* round = std::getenv("EOLV_BENCH_ROUND");
  // Unset, non-numeric or even values keep the normal order: "3" swaps, "4" does not.
  const bool swapped = round && std::atoi(round) % 2 == 1;
  auto readPacks = [&](const std::string& pack, std::unique_ptr<TPack> (*make)()) {
    using eolvestra::zip::Inflater;
    // Unswapped, this yields true then false, so ReadPack goes first; swapped, it yields false
    // then true.
    for (bool fast : {!swapped, swapped}) {
      tune(benchmark::RegisterBenchmark(
          ((fast ? "ReadPack/" : "ReadPack_libzip_inflate/") + pack).c_str(), ReadPack, make,
          fast ? Inflater::kLibdeflate : Inflater::kLibzip));
    }
  };
  tune(benchmark::RegisterBenchmark("libzip/write/one_64MiB_entry", LibzipWriteEntries, 1));
  tune(benchmark::RegisterBenchmark("libzip/write/512_entries_128KiB", LibzipWriteEntries,
                                    kAttachments));
  tune(benchmark::RegisterBenchmark("WritePack/one_64MiB_document", WritePack, OneDocumentPack));
  tune(
      benchmark::RegisterBenchmark("WritePack/512_attachments_128KiB", WritePack, AttachmentsPack));
  tune(benchmark::RegisterBenchmark("AddPackEntry/512_attachments_one_by_one",
                                    AddPackEntryOneByOne));
  // The lambda puts off asking for the archive until the benchmark runs, so registering costs
  // nothing, and the archive is ready before LibzipExtract starts its timed loop.
  tune(benchmark::RegisterBenchmark("libzip/extract/one_64MiB_document", [](benchmark::State& s) {
    LibzipExtract(s, ArchiveOf(OneDocumentPack));
  }));
  readPacks("one_64MiB_document", OneDocumentPack);
  tune(benchmark::RegisterBenchmark(
      "libzip/extract/512_attachments_128KiB",
      [](benchmark::State& s) { LibzipExtract(s, ArchiveOf(AttachmentsPack)); }));
  readPacks("512_attachments_128KiB", AttachmentsPack);
}

// Keeps each run's throughput for the summary; with repetitions the median counts.
class Collecting : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      auto it = run.counters.find("bytes_per_second");
      // Repetitions add aggregate rows such as mean and median; only the plain runs are kept, so
      // Median works on raw values. A run skipped with an error has no throughput counter and is
      // left out.
      if (run.run_type == Run::RT_Iteration && it != run.counters.end()) {
        rates[run.run_name.function_name].push_back(it->second.value / 1e6);
      }
    }
    // The base class prints the usual table; without this call only the summary would appear.
    ConsoleReporter::ReportRuns(runs);
  }
  // MB/s by registered name, without the suffixes the library appends for minimum time or real
  // time, so Summary can look up the names as written in Register.
  std::map<std::string, std::vector<double>> rates;
};

// Takes a copy, so sorting leaves the caller's order alone. An even count gives the upper middle
// value: for 1, 2, 3, 4 the index is 2 and the result 3. The list must not be empty, which holds
// for rates, where a key appears only along with its first value.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void Summary(const std::map<std::string, std::vector<double>>& rates) {
  struct Line {
    const char* name;
    const char* baseline;
  } lines[] = {
      {"WritePack/one_64MiB_document", "libzip/write/one_64MiB_entry"},
      {"WritePack/512_attachments_128KiB", "libzip/write/512_entries_128KiB"},
      {"AddPackEntry/512_attachments_one_by_one", "libzip/write/512_entries_128KiB"},
      {"ReadPack/one_64MiB_document", "libzip/extract/one_64MiB_document"},
      {"ReadPack/512_attachments_128KiB", "libzip/extract/512_attachments_128KiB"},
      {"ReadPack/one_64MiB_document", "ReadPack_libzip_inflate/one_64MiB_document"},
      {"ReadPack/512_attachments_128KiB", "ReadPack_libzip_inflate/512_attachments_128KiB"},
  };
  std::printf("\n%-42s %10s %10s %8s\n", "operation", "MB/s", "baseline", "ratio");
  for (const Line& line : lines) {
    auto a = rates.find(line.name);
    auto b = rates.find(line.baseline);
    // A command-line filter can leave out either side; the pair is then dropped, as there is no
    // ratio to show.
    if (a == rates.end() || b == rates.end()) continue;
    double ours = Median(a->second), theirs = Median(b->second);
    // Above 1 the pack operation is the faster one: 1500 against 1000 MB/s prints 1.50.
    std::printf("%-42s %10.1f %10.1f %8.2f\n", line.name, ours, theirs, ours / theirs);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A pack that fails to build must not pass for a fast one.
  eolvestra::SetMessageHandler([](std::string_view text) {
    // A string_view need not end in a null, so its length is passed along.
    std::fprintf(stderr, "pack error: %.*s\n", static_cast<int>(text.size()), text.data());
    std::abort();
  });
  // Benchmarks run in the order of registration, so the native figures come before those under
  // Wine. Both calls must precede RunSpecifiedBenchmarks, which fills the reporter's rates for
  // Summary.
  Register();
  RegisterWine();
  benchmark::Initialize(&argc, argv);
  Collecting reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  Summary(reporter.rates);
  benchmark::Shutdown();
  return 0;
}
