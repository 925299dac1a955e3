// A multipart answer as the transport meets it: split into the part the SOAP client reads
// and the document, then read by the client as a multipart body. The answer split as it
// arrives, in pieces of any size and with part headers given up on early, must come out
// exactly as the whole answer split at once, and fail exactly when that fails (a document
// cut off).
#include <optional>
#include <string>
#include <utility>

#include "FuzzSupport.h"
#include "platform/soap/SoapClient.h"
#include "service/MultipartSplitter.h"

namespace {

// Piece sizes from 1 to 64, chosen by the input itself so that the fuzzer steers them too.
using Split = std::optional<std::pair<std::string, std::string>>;

Split SplitInPieces(std::string_view answer, std::size_t heldLimit) {
  std::uint64_t x = 0xcbf29ce484222325ull;
  for (char c : answer) x = (x ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
  eolvestra::StringSink document;
  eolvestra::MultipartSplitter splitter(document, heldLimit);
  while (!answer.empty()) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    std::size_t piece = x % 4 == 0 ? 1 + x / 4 % 3 : 1 + x / 4 % 64;
    splitter.Write(answer.substr(0, piece));
    answer.remove_prefix(std::min(piece, answer.size()));
  }
  try {
    std::string handedOn = splitter.Finish();
    return std::make_pair(std::move(handedOn), std::move(document.text));
  } catch (const eolvestra::Error&) {
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = eolvestra::fuzz::AsText(data, size);
  std::string answer(input);
  Split whole;
  try {
    std::string attachment = eolvestra::SplitMultipartResponse(answer);
    // The document is octets of the answer, never more than it had.
    if (attachment.size() > input.size()) __builtin_trap();
    whole = std::make_pair(answer, std::move(attachment));
  } catch (const eolvestra::Error&) {
  }
  for (std::size_t heldLimit : {eolvestra::MultipartSplitter::kHeldLimit, std::size_t{8}}) {
    if (SplitInPieces(input, heldLimit) != whole) __builtin_trap();
  }
  if (!whole) return 0;
  // The seeds' boundary, as the answer's Content-Type would name it.
  try {
    (void)eolvestra::ReadSoapResponse(eolvestra::FirstMimePart(answer, "----=_Part_1"));
  } catch (const eolvestra::Error&) {
  }
  return 0;
}
