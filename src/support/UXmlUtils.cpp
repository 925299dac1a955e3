#include "support/UXmlUtils.h"

#include "platform/AnsiText.h"
#include "platform/Errors.h"
#include "platform/Messages.h"

namespace eolvestra {

bool HasNoChildElements(Node node) {
  for (Node child = node.FirstChild(); child; child = child.NextSibling()) {
    if (child.Kind() == xml::NodeKind::Element) return false;
  }
  return true;
}

Node FindChildNode(Node node, std::string_view name) {
  if (!node) return {};
  return node.Child(ansi::AnsiToUtf8(name));
}

std::string GetNodeText(Node node, std::string_view prefix, std::string_view suffix) {
  if (!node) return {};
  try {
    return std::string(prefix) + ansi::Utf8ToAnsi(node.Text()) + std::string(suffix);
  } catch (const std::exception& e) {
    ShowMessage(e.what());
    return {};
  }
}

Node FindAttributeNode(Node node, std::string_view name) {
  return node.Attribute(ansi::AnsiToUtf8(name));
}

void AddTextChild(Node node, std::string_view name, std::string_view value) {
  if (value.empty()) return;
  node.AppendElement(ansi::AnsiToUtf8(name)).SetText(ansi::AnsiToUtf8(value));
}

void SetNodeAttribute(Node node, std::string_view name, std::string_view value) {
  if (value.empty()) return;
  node.SetAttribute(ansi::AnsiToUtf8(name), ansi::AnsiToUtf8(value));
}

std::string ExtractTaxNumber(std::string_view eLocation) {
  if (eLocation.size() <= 4) return {};
  return std::string(eLocation.substr(4, 8));
}

}  // namespace eolvestra
