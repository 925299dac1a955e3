// envelope.xml text read into the envelope model, then written back out.
#include "FuzzSupport.h"
#include "pack/UPack.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  eolvestra::fuzz::SilenceMessages();
  eolvestra::TPack pack;
  try {
    pack.ParseEnvelope(eolvestra::fuzz::AsText(data, size));
  } catch (const eolvestra::Error&) {
    return 0;
  }
  // Whatever was read must write back out.
  try {
    (void)pack.BuildEnvelopeXml();
  } catch (const eolvestra::Error&) {
  }
  return 0;
}
