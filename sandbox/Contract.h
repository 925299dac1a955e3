#pragma once
#include <span>
#include <string_view>

// The service contract as the sandbox serves it: one table drives request checking,
// dispatch and the WSDL, so the three cannot drift apart.
namespace eolvestra::sandbox {

enum class ValueType { Text, Integer, Boolean };

struct Parameter {
  std::string_view name;
  ValueType type;
};

// Which message of an operation carries a document as a MIME attachment.
enum class Attachment { None, Request, Answer };

// The WSDL part that stands for the attachment, and the element named after it that refers
// to its MIME part from the body (href="cid:...").
inline constexpr std::string_view kDocumentPart = "document";

struct Operation {
  std::string_view name;
  std::span<const Parameter> parameters;
  ValueType result;
  Attachment attachment = Attachment::None;
  // One sentence for the WSDL's documentation of the operation.
  std::string_view summary = {};
};

// The nineteen operations in declaration order.
std::span<const Operation> Operations();
// Null when the name is no operation of the contract (exact letter case).
const Operation* FindOperation(std::string_view name);

}  // namespace eolvestra::sandbox
