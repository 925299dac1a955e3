// A multipart answer split into the envelope part and the attachment, and one part's body.
#include <string>

#include "FuzzSupport.h"
#include "service/UParseSOAPAtt.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = eolvestra::fuzz::AsText(data, size);
  std::string answer(input);
  std::string attachment = eolvestra::SplitMultipartResponse(answer);
  // The attachment is a copy of octets of the answer, never more than it had.
  if (attachment.size() > input.size()) __builtin_trap();
  std::string_view body = eolvestra::ExtractPartBody(input);
  if (body.size() > input.size()) __builtin_trap();
  return 0;
}
