#pragma once
#include <optional>
#include <string_view>

#include "platform/SoapClient.h"

// Most answers are a plain envelope: ASCII elements, namespace declarations and text with
// no references, CDATA, comments, processing instructions or line ends to convert. Such an
// answer is read here without building a document. Every other answer, and every plain one
// that is not a success (a fault, a missing result), is left to the XML parser, so both
// ways give the same result for every answer taken here.
namespace eolvestra {

// The result of a plain successful answer; nullopt for any other.
std::optional<SoapResult> ReadPlainSoapResponse(std::string_view envelope);

}  // namespace eolvestra
