// The pack figures of bench/pack.cpp under Wine: the library's pack code as the DLL is built
// (MinGW, the DLL's own static libraries) beside bare libzip doing the same zip work, in
// turn within one process, each call timed. Prints one line per figure: its name and the
// median of its calls' seconds.
//   PackHost.exe write|read-one|read-512 CALLS
#include "HostFigures.h"  // first: it brings windows.h

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "PackWorkload.h"
#include "platform/os/Messages.h"
#include "platform/zip/ZipArchive.h"

namespace {

using eolvestra::bench::Now;
namespace packs = eolvestra::bench::packs;
using eolvestra::zip::Inflater;

struct Figure {
  std::string name;
  std::function<void()> call;
};

void Read(std::unique_ptr<eolvestra::TPack> (*make)(), Inflater inflater) {
  const eolvestra::zip::UseInflater use(inflater);
  eolvestra::TPack pack;
  pack.ReadPack(packs::ArchiveOf(make));
  std::size_t octets = pack.GetDocument().Content.size();
  for (std::size_t i = 0; i < pack.GetAttachments().Count(); ++i) {
    octets += pack.GetAttachments().Items(i).Content.size();
  }
  packs::Check(octets == packs::kTotal, "the pack read back is not the one written");
}

std::vector<Figure> Group(const std::string& group) {
  if (group == "write") {
    static const auto one = packs::OneDocumentPack();
    static const auto many = packs::AttachmentsPack();
    return {{"WritePack/one_64MiB_document", [] { one->WritePack(); }},
            {"WritePack/512_attachments_128KiB", [] { many->WritePack(); }},
            {"libzip/write/one_64MiB_entry", packs::LibzipWriteOneEntry},
            {"libzip/write/512_entries_128KiB", packs::LibzipWriteAttachments}};
  }
  const bool one = group == "read-one";
  if (!one && group != "read-512") return {};
  const auto make = one ? packs::OneDocumentPack : packs::AttachmentsPack;
  const std::string pack = one ? "one_64MiB_document" : "512_attachments_128KiB";
  return {{"ReadPack/" + pack, [make] { Read(make, Inflater::kLibdeflate); }},
          {"ReadPack_libzip_inflate/" + pack, [make] { Read(make, Inflater::kLibzip); }},
          {"libzip/extract/" + pack, [make] { packs::LibzipExtractAll(packs::ArchiveOf(make)); }}};
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::string group;
  for (const wchar_t* c = argc == 3 ? argv[1] : L""; *c; ++c) group += static_cast<char>(*c);
  const int calls = argc == 3 ? std::wcstol(argv[2], nullptr, 10) : 0;
  std::vector<Figure> figures = Group(group);
  if (figures.empty() || calls < 1) {
    std::fwprintf(stderr, L"usage: PackHost write|read-one|read-512 CALLS\n");
    return 2;
  }
  // A pack that fails to build must not pass for a fast one.
  eolvestra::SetMessageHandler([](std::string_view text) {
    std::fprintf(stderr, "PackHost: %.*s\n", static_cast<int>(text.size()), text.data());
    std::abort();
  });
  try {
    for (const Figure& figure : figures) figure.call();  // archives made, pages touched
    std::map<std::string, std::vector<double>> seconds;
    // Each figure right beside the others, in the other order every second time.
    for (int n = 0; n < calls; ++n) {
      for (std::size_t i = 0; i < figures.size(); ++i) {
        const Figure& figure = figures[n % 2 == 0 ? i : figures.size() - 1 - i];
        const double start = Now();
        figure.call();
        seconds[figure.name].push_back(Now() - start);
      }
    }
    for (auto& [name, times] : seconds) {
      std::sort(times.begin(), times.end());
      std::printf("%s %.6f\n", name.c_str(), times[times.size() / 2]);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "PackHost: %s\n", e.what());
    return 1;
  }
  return 0;
}
