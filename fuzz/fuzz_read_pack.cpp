// A pack of arbitrary octets: the zip, its envelope and the entries it names.
#include "FuzzSupport.h"
#include "pack/UPack.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  eolvestra::fuzz::SilenceMessages();
  eolvestra::TPack pack;
  pack.ReadPack(eolvestra::fuzz::AsText(data, size));
  return 0;
}
