// A Halcom pack: the zip's envelope.xml read in mode "0", contents taken from the zip.
#include "FuzzSupport.h"
#include "pack/UHalcomPack.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  eolvestra::fuzz::SilenceMessages();
  eolvestra::TMemoryStream stream{std::string(eolvestra::fuzz::AsText(data, size))};
  eolvestra::THalcomPack pack;
  pack.ReadHalcomPack(stream);
  try {
    (void)pack.BuildHalcomEnvelopeXml();
  } catch (const eolvestra::Error&) {
  }
  return 0;
}
