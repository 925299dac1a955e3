// A pack of arbitrary octets: the zip, its envelope and the entries it names.
#include "FuzzSupport.h"
#include "pack/UPack.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  eolvestra::fuzz::SilenceMessages();
  eolvestra::TMemoryStream stream{std::string(eolvestra::fuzz::AsText(data, size))};
  eolvestra::TPack pack;
  pack.ReadPack(stream);
  return 0;
}
