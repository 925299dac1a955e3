// The envelope text of a typical pack read into the model and written back, against bare
// libxml2 parsing the same text and serialising the tree; and the calls a host makes that
// this work is part of, setEnvelopeFN and getPackFN of the same pack on disk.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <fstream>
#include <stdexcept>
#include <string>

#include "BenchFolder.h"
#include "eOlvestraSOAP/eOlvestraSOAP.h"
#include "pack/UPack.h"

namespace {

using eolvestra::TAddress;
using eolvestra::TDocument;
using eolvestra::TPack;

void Fill(TAddress& address, const std::string& who) {
  address.e_address = who + "@example.invalid";
  address.e_location = "C:SI12345678";
  address.GetPhysicalAddress().name = who + " d.o.o.";
  address.GetPhysicalAddress().address = "Dunajska cesta 101";
  address.GetPhysicalAddress().po_code = "1000";
  address.GetPhysicalAddress().po = "Ljubljana";
  address.GetPhysicalAddress().country = "SI";
}

// The name goes into the external id and the description as well as the file name. With a folder
// given, its path therefore appears three times per document, and the envelope on disk is longer
// than the one from Text().
void Fill(TDocument& document, const std::string& name) {
  document.external_id = "EXT-" + name;
  document.type = "INVOIC";
  document.format = "eSLOG";
  document.file_name = name;
  document.description = "Invoice " + name + " for May";
  document.location = "archive/2024/05";
}

// A pack of one invoice with a header, four parameters and three attachments, its files in
// `folder` (bare names without one).
std::string TypicalEnvelope(const std::filesystem::path& folder = {}) {
  TPack pack;
  auto& header = pack.GetHeader();
  header.id = "2024-000123";
  Fill(header.GetFrom(), "sender");
  Fill(header.GetTo(), "receiver");
  header.subject = "Invoice 2024-000123";
  for (const char* name : {"DocumentType", "Currency", "Amount", "DueDate"}) {
    header.GetParams().Add({name, std::string(name) + "-value"});
  }
  header.status = "new";
  // An empty folder joined with "invoice.xml" is just "invoice.xml", which gives the bare names
  // the in-memory figures use.
  Fill(pack.GetDocument(), (folder / "invoice.xml").string());
  for (const char* name : {"scan.pdf", "delivery-note.pdf", "terms.txt"}) {
    // Add takes over the new document and hands back a reference, which Fill then completes in
    // place.
    Fill(pack.GetAttachments().Add(std::make_unique<TDocument>()), (folder / name).string());
  }
  return pack.BuildEnvelopeXml();
}

// Built on the first call and kept, so the library and libxml2 figures work on the same octets.
const std::string& Text() {
  static const std::string text = TypicalEnvelope();
  return text;
}

// Each round starts from a fresh TPack, so creating and destroying the model is part of the
// figure, as building and freeing the tree is for libxml2.
void Library(benchmark::State& state) {
  for (auto _ : state) {
    TPack pack;
    pack.ParseEnvelope(Text());
    std::string out = pack.BuildEnvelopeXml();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["envelope_bytes"] = static_cast<double>(Text().size());
}

void Libxml2(benchmark::State& state) {
  // No network access and no printed diagnostics; a refused text shows only as the null document
  // checked below.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  for (auto _ : state) {
    xmlDocPtr doc =
        xmlReadMemory(Text().data(), static_cast<int>(Text().size()), nullptr, nullptr, options);
    if (!doc) throw std::runtime_error("libxml2 refused the envelope");
    xmlChar* out = nullptr;
    int size = 0;
    // libxml2 allocates the output buffer, so each round must free it with xmlFree, apart from the
    // tree.
    xmlDocDumpMemoryEnc(doc, &out, &size, "UTF-8");
    benchmark::DoNotOptimize(out);
    xmlFree(out);
    xmlFreeDoc(doc);
  }
}

// The typical pack on disk: its envelope and four files of 1 KiB.
struct PackOnDisk {
  // Must stay the first member: the two paths below are initialised from it. Its destructor
  // removes the directory with everything written there.
  eolvestra::bench::TempFolder folder;
  std::u16string envelope = (folder.Path() / "envelope.xml").u16string();
  std::u16string pack = (folder.Path() / "pack.zip").u16string();

  PackOnDisk() {
    for (const char* name : {"invoice.xml", "scan.pdf", "delivery-note.pdf", "terms.txt"}) {
      // The temporary stream closes at the end of the statement, so each file is complete before a
      // benchmark reads it. The names must match those in TypicalEnvelope.
      std::ofstream(folder.Path() / name, std::ios::binary) << std::string(1024, 'x');
    }
    std::ofstream(folder.Path() / "envelope.xml", std::ios::binary)
        << TypicalEnvelope(folder.Path());
  }
};

const PackOnDisk& Disk() {
  static const PackOnDisk disk;
  return disk;
}

// One pack object serves all rounds, so creating and releasing it stays outside the timing.
void SetEnvelopeFN(benchmark::State& state) {
  eOlvestraPack* pack = nullptr;
  GetOlvestraPack(&pack);
  for (auto _ : state) {
    if (eOlvestraPack_setEnvelopeFN(pack, Disk().envelope.c_str()) != 0) {
      state.SkipWithError("setEnvelopeFN failed");
      // SkipWithError only marks the run as failed; the break leaves the loop, and the release
      // below is still reached.
      break;
    }
  }
  eolv_Release(pack);
}

void GetPackFN(benchmark::State& state) {
  eOlvestraPack* pack = nullptr;
  GetOlvestraPack(&pack);
  if (eOlvestraPack_setEnvelopeFN(pack, Disk().envelope.c_str()) != 0) {
    // After an error set before the loop, the loop makes no rounds, so control falls through to
    // the release.
    state.SkipWithError("setEnvelopeFN failed");
  }
  // Loading the envelope above is untimed; each round writes the archive to the same path again.
  for (auto _ : state) {
    if (eOlvestraPack_getPackFN(pack, Disk().pack.c_str()) != 0) {
      state.SkipWithError("getPackFN failed");
      break;
    }
  }
  eolv_Release(pack);
}

}  // namespace

BENCHMARK(Library)->Name("envelope/library");
BENCHMARK(Libxml2)->Name("envelope/libxml2");
// Wall time, because CPU time would leave out waits on the file system.
BENCHMARK(SetEnvelopeFN)->Name("envelope/setEnvelopeFN")->UseRealTime();
BENCHMARK(GetPackFN)->Name("envelope/getPackFN")->UseRealTime();
BENCHMARK_MAIN();
