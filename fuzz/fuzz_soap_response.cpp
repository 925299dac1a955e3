// The SOAP answer reader: envelope, result and fault, alone and inside a multipart body.
// The first octet gives the length of the boundary that follows it. Every answer the fast
// plain reader takes must read the same through the full parser.
#include "FuzzSupport.h"
#include "platform/SoapClient.h"
#include "platform/SoapPlainAnswer.h"

namespace {

void CompareReaders(std::string_view envelope) {
  std::optional<eolvestra::SoapResult> fast = eolvestra::ReadPlainSoapResponse(envelope);
  if (!fast) return;
  eolvestra::SoapResult full;
  try {
    full = eolvestra::ParseSoapResponse(envelope);
  } catch (const eolvestra::Error&) {
    __builtin_trap();  // the fast reader took an answer the parser refuses
  }
  if (fast->present != full.present || fast->nil != full.nil || fast->text != full.text) {
    __builtin_trap();
  }
}

void Read(std::string_view envelope) {
  CompareReaders(envelope);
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
