#pragma once
#include <string>
#include <string_view>

#include "platform/base/TextEncoding.h"
#include "platform/xml/XmlDom.h"

// Small stateless helpers over the document model. Names and values are 8-bit text in the
// process code page; the model itself holds UTF-8.
namespace eolvestra {

using xml::Node;

bool HasNoChildElements(Node node);
Node FindChildNode(Node node, AnsiStringView name);
// Prefix + text + suffix; a null node gives the empty text. A read failure is shown
// through ShowMessage and gives the empty text.
AnsiString GetNodeText(Node node, AnsiStringView prefix = {}, AnsiStringView suffix = {});
Node FindAttributeNode(Node node, AnsiStringView name);
// An empty value writes nothing.
void AddTextChild(Node node, AnsiStringView name, AnsiStringView value);
void SetNodeAttribute(Node node, AnsiStringView name, AnsiStringView value);
// Characters 5 to 12 of an e-location ("C:" + two-letter prefix + tax number).
AnsiString ExtractTaxNumber(AnsiStringView eLocation);

}  // namespace eolvestra
