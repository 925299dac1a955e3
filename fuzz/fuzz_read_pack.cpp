// A pack of arbitrary octets: the zip, its envelope and the entries it names; and every
// entry of the zip read by libdeflate and by libzip's own reading, which must agree.
#include <cstdlib>

#include "FuzzSupport.h"
#include "pack/UPack.h"
#include "platform/zip/ZipArchive.h"

namespace {

using eolvestra::zip::Inflater;

std::pair<bool, std::string> ReadWith(Inflater inflater, std::string_view octets,
                                      const std::string& name) {
  eolvestra::zip::UseInflater use(inflater);
  try {
    eolvestra::zip::Archive archive(octets);
    return {true, archive.Read(name)};
  } catch (const eolvestra::Error& e) {
    return {false, e.what()};
  }
}

void CompareInflaters(std::string_view octets) {
  std::vector<std::string> names;
  try {
    names = eolvestra::zip::Archive(octets).Names();
  } catch (const eolvestra::Error&) {
    return;
  }
  for (const std::string& name : names) {
    if (ReadWith(Inflater::kLibdeflate, octets, name) !=
        ReadWith(Inflater::kLibzip, octets, name)) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  eolvestra::fuzz::SilenceMessages();
  eolvestra::TPack pack;
  pack.ReadPack(eolvestra::fuzz::AsText(data, size));
  CompareInflaters(eolvestra::fuzz::AsText(data, size));
  return 0;
}
