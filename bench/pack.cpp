// Writing and reading packs against bare libzip doing the same zip work at deflate level 1.
// Prints the usual benchmark table, then MB/s of each pack operation and its ratio to the
// libzip baseline.
#include <benchmark/benchmark.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "pack/UPack.h"
#include "platform/os/Messages.h"
#include "platform/zip/ZipArchive.h"

namespace {

using eolvestra::TDocument;
using eolvestra::TPack;

constexpr size_t kTotal = 64u << 20;
constexpr size_t kAttachment = 128u << 10;
constexpr size_t kAttachments = kTotal / kAttachment;

// Text-like bytes: words from a small vocabulary, so deflate has real work to do.
const std::string& Payload() {
  static const std::string bytes = [] {
    const char* words[] = {"invoice ", "amount ", "EUR ",      "2024-05-06 ", "Ljubljana ",
                           "<line>",   "</line>", "12345678 ", "total ",      "\r\n"};
    std::mt19937 random(42);
    std::string out;
    out.reserve(kTotal + 16);
    while (out.size() < kTotal) out += words[random() % std::size(words)];
    out.resize(kTotal);
    return out;
  }();
  return bytes;
}

std::unique_ptr<TPack> OneDocumentPack() {
  auto pack = std::make_unique<TPack>();
  pack->GetDocument().file_name = "document.xml";
  pack->GetDocument().GetContent() = Payload();
  return pack;
}

std::unique_ptr<TPack> AttachmentsPack() {
  auto pack = std::make_unique<TPack>();
  for (size_t i = 0; i < kAttachments; ++i) {
    TDocument& d = pack->GetAttachments().Add(std::make_unique<TDocument>());
    d.file_name = "attachment" + std::to_string(i) + ".xml";
    d.GetContent() = Payload().substr(i * kAttachment, kAttachment);
  }
  return pack;
}

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

// Bare libzip: one 64 MiB entry into a new in-memory archive.
void LibzipWriteOneEntry(benchmark::State& state) {
  for (auto _ : state) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(out);
    zip_t* za = zip_open_from_source(out, ZIP_TRUNCATE, &error);
    zip_source_t* in = zip_source_buffer(za, Payload().data(), Payload().size(), 0);
    zip_int64_t index = zip_file_add(za, "document.xml", in, 0);
    Check(index >= 0, "zip_file_add");
    zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
    Check(zip_close(za) == 0, "zip_close");
    zip_source_free(out);
    zip_error_fini(&error);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}

// Bare libzip: every entry of an archive extracted into memory.
void LibzipExtractAll(benchmark::State& state, const std::string& archive) {
  for (auto _ : state) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
    zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &error);
    Check(za != nullptr, "zip_open_from_source");
    zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
      zip_stat_t st;
      zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
      std::string data(st.size, '\0');
      zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
      Check(zip_fread(f, data.data(), st.size) == static_cast<zip_int64_t>(st.size), "zip_fread");
      zip_fclose(f);
      benchmark::DoNotOptimize(data.data());
    }
    zip_discard(za);
    zip_error_fini(&error);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}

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

const std::string& ArchiveOf(std::unique_ptr<TPack> (*make)()) {
  static std::map<std::unique_ptr<TPack> (*)(), std::string> cache;
  auto& bytes = cache[make];
  if (bytes.empty()) bytes = make()->WritePack();
  return bytes;
}

// With Inflater::kLibzip, the same reading with libzip inflating the entries itself.
void ReadPack(benchmark::State& state, std::unique_ptr<TPack> (*make)(),
              eolvestra::zip::Inflater inflater) {
  eolvestra::zip::UseInflater use(inflater);
  std::string archive(ArchiveOf(make));
  for (auto _ : state) {
    TPack pack;
    pack.ReadPack(archive);
    benchmark::DoNotOptimize(pack.GetDocument().Content.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}

void Register() {
  auto tune = [](benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
  };
  // ReadPack beside libzip inflating the same pack; odd rounds start the other way.
  const char* round = std::getenv("EOLV_BENCH_ROUND");
  const bool swapped = round && std::atoi(round) % 2 == 1;
  auto readPacks = [&](const std::string& pack, std::unique_ptr<TPack> (*make)()) {
    using eolvestra::zip::Inflater;
    for (bool fast : {!swapped, swapped}) {
      tune(benchmark::RegisterBenchmark(
          ((fast ? "ReadPack/" : "ReadPack_libzip_inflate/") + pack).c_str(), ReadPack, make,
          fast ? Inflater::kLibdeflate : Inflater::kLibzip));
    }
  };
  tune(benchmark::RegisterBenchmark("libzip/write/one_64MiB_entry", LibzipWriteOneEntry));
  tune(benchmark::RegisterBenchmark("WritePack/one_64MiB_document", WritePack, OneDocumentPack));
  tune(
      benchmark::RegisterBenchmark("WritePack/512_attachments_128KiB", WritePack, AttachmentsPack));
  tune(benchmark::RegisterBenchmark("AddPackEntry/512_attachments_one_by_one",
                                    AddPackEntryOneByOne));
  tune(benchmark::RegisterBenchmark("libzip/extract/one_64MiB_document", [](benchmark::State& s) {
    LibzipExtractAll(s, ArchiveOf(OneDocumentPack));
  }));
  readPacks("one_64MiB_document", OneDocumentPack);
  tune(benchmark::RegisterBenchmark(
      "libzip/extract/512_attachments_128KiB",
      [](benchmark::State& s) { LibzipExtractAll(s, ArchiveOf(AttachmentsPack)); }));
  readPacks("512_attachments_128KiB", AttachmentsPack);
}

// Keeps each run's throughput for the summary; with repetitions the median counts.
class Collecting : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      auto it = run.counters.find("bytes_per_second");
      if (run.run_type == Run::RT_Iteration && it != run.counters.end()) {
        rates[run.run_name.function_name].push_back(it->second.value / 1e6);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, std::vector<double>> rates;
};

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
      {"WritePack/512_attachments_128KiB", "libzip/write/one_64MiB_entry"},
      {"AddPackEntry/512_attachments_one_by_one", "libzip/write/one_64MiB_entry"},
      {"ReadPack/one_64MiB_document", "libzip/extract/one_64MiB_document"},
      {"ReadPack/512_attachments_128KiB", "libzip/extract/512_attachments_128KiB"},
      {"ReadPack/one_64MiB_document", "ReadPack_libzip_inflate/one_64MiB_document"},
      {"ReadPack/512_attachments_128KiB", "ReadPack_libzip_inflate/512_attachments_128KiB"},
  };
  std::printf("\n%-42s %10s %10s %8s\n", "operation", "MB/s", "baseline", "ratio");
  for (const Line& line : lines) {
    auto a = rates.find(line.name);
    auto b = rates.find(line.baseline);
    if (a == rates.end() || b == rates.end()) continue;
    double ours = Median(a->second), theirs = Median(b->second);
    std::printf("%-42s %10.1f %10.1f %8.2f\n", line.name, ours, theirs, ours / theirs);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A pack that fails to build must not pass for a fast one.
  eolvestra::SetMessageHandler([](std::string_view text) {
    std::fprintf(stderr, "pack error: %.*s\n", static_cast<int>(text.size()), text.data());
    std::abort();
  });
  Register();
  benchmark::Initialize(&argc, argv);
  Collecting reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  Summary(reporter.rates);
  benchmark::Shutdown();
  return 0;
}
