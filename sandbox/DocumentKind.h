#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace eolvestra::sandbox {

struct DocumentKind {
  std::string docType;
  std::string docFormat;
};

// Packs and other zip archives, XML documents (type from the root element) and PDF.
// Empty when the octets are none of these.
std::optional<DocumentKind> RecogniseDocument(std::string_view octets);

// For a zip holding "envelope.xml" (any letter case): the e-location of the recipient
// it names, empty when it names none. Not set when the octets are no readable zip or
// hold no envelope. Throws a client fault when envelope.xml is not well-formed.
std::optional<std::string> PackRecipient(std::string_view octets);

}  // namespace eolvestra::sandbox
