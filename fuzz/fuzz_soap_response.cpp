// The SOAP answer reader: envelope, result and fault, alone and inside a multipart body.
// The first octet gives the length of the boundary that follows it.
#include "FuzzSupport.h"
#include "platform/soap/SoapClient.h"

namespace {

void Read(std::string_view envelope) {
  try {
    eolvestra::SoapResult result = eolvestra::ReadSoapResponse(envelope);
    (void)result;
  } catch (const eolvestra::Error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = eolvestra::fuzz::AsText(data, size);
  Read(input);
  if (input.empty()) return 0;
  std::size_t length =
      std::min<std::size_t>(static_cast<unsigned char>(input[0]) % 64, input.size() - 1);
  std::string_view boundary = input.substr(1, length);
  std::string_view body = input.substr(1 + length);
  std::string_view part = eolvestra::FirstMimePart(body, boundary);
  // An empty part may be a view of nothing; any other lies inside the body.
  if (!part.empty() &&
      (part.data() < body.data() || part.data() + part.size() > body.data() + body.size())) {
    __builtin_trap();
  }
  Read(part);
  return 0;
}
