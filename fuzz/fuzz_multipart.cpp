// A multipart answer as the transport meets it: split into the part the SOAP client reads
// and the attachment, then read by the client as a multipart body; and one part's body.
#include <string>

#include "FuzzSupport.h"
#include "platform/SoapClient.h"
#include "service/UParseSOAPAtt.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = eolvestra::fuzz::AsText(data, size);
  std::string answer(input);
  std::string attachment = eolvestra::SplitMultipartResponse(answer);
  // The attachment is a copy of octets of the answer, never more than it had.
  if (attachment.size() > input.size()) __builtin_trap();
  std::string_view body = eolvestra::ExtractPartBody(input);
  if (body.size() > input.size()) __builtin_trap();
  // The seeds' boundary, as the answer's Content-Type would name it.
  try {
    (void)eolvestra::ReadSoapResponse(eolvestra::FirstMimePart(answer, "----=_Part_1"));
  } catch (const eolvestra::Error&) {
  }
  return 0;
}
