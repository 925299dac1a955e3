// A Halcom envelope read in mode "0": the input is the envelope text, and the contents it
// names come from a zip holding a few entries. Raw zips are the business of fuzz_read_pack.
#include <memory>

#include "FuzzSupport.h"
#include "pack/UHalcomPack.h"

namespace {

const std::string& Archive() {
  static const std::unique_ptr<std::string> archive = [] {
    auto stream = std::make_unique<std::string>();
    bool first = true;
    for (const char* name : {"a.pdf", "b.xml", "c.txt"}) {
      eolvestra::TQuvZip zip;
      zip.OpenArchive(*stream, first);
      zip.AddEntry(name, std::string("content of ") + name);
      zip.CloseArchive();
      first = false;
    }
    return stream;
  }();
  return *archive;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  eolvestra::fuzz::SilenceMessages();
  // A copy per run: the pack must not be able to change what the next run reads.
  const std::string archive(Archive());
  eolvestra::THalcomPack pack;
  try {
    eolvestra::TZipReader entries(archive);
    pack.LoadHalcomEnvelope("0", std::string(eolvestra::fuzz::AsText(data, size)), "", "", "",
                            &entries);
  } catch (const eolvestra::Error&) {
  }
  if (archive != Archive()) __builtin_trap();
  try {
    (void)pack.BuildHalcomEnvelopeXml();
    (void)pack.BuildHalcomIclEnvelopeXml();
  } catch (const eolvestra::Error&) {
  }
  return 0;
}
