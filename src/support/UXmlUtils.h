#pragma once
#include <string>
#include <string_view>

#include "platform/XmlDom.h"

// Small stateless helpers over the document model. Names and values are 8-bit text in the
// process code page; the model itself holds UTF-8.
namespace eolvestra {

using xml::Node;

bool HasNoChildElements(Node node);
Node FindChildNode(Node node, std::string_view name);
// Prefix + text + suffix; a null node gives the empty text. A read failure is shown
// through ShowMessage and gives the empty text.
std::string GetNodeText(Node node, std::string_view prefix = {}, std::string_view suffix = {});
Node FindAttributeNode(Node node, std::string_view name);
// An empty value writes nothing.
void AddTextChild(Node node, std::string_view name, std::string_view value);
void SetNodeAttribute(Node node, std::string_view name, std::string_view value);
// Characters 5 to 12 of an e-location ("C:" + two-letter prefix + tax number).
std::string ExtractTaxNumber(std::string_view eLocation);

}  // namespace eolvestra
