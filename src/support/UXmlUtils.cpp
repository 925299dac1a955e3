/*
 * Converts names and values from the 8-bit code page to UTF-8 on their way into the document tree,
 * and node text back on its way out. The wrapper class does the inward conversion as a temporary
 * inside each call; nothing is kept between calls.
 */
#include "support/UXmlUtils.h"

#include "platform/base/Errors.h"
#include "platform/os/AnsiText.h"
#include "platform/os/Messages.h"

namespace eolvestra {
namespace {

// The UTF-8 form of an 8-bit name or value. Names are ASCII literals and most values plain
// ASCII: those are used as they are, without a conversion or a copy.
class Utf8Text {
 public:
  explicit Utf8Text(std::string_view ansi) : view_(ansi) {
    if (!ansi::IsSameInUtf8(ansi)) {
      owned_ = ansi::AnsiToUtf8(ansi);
      // After a conversion the view points into owned_; otherwise it still points at the caller's
      // characters, which must outlive this object.
      view_ = owned_;
    }
  }
  // A copied view_ would still point into the source's owned_, and dangle once that is gone.
  Utf8Text(const Utf8Text&) = delete;
  Utf8Text& operator=(const Utf8Text&) = delete;
  operator std::string_view() const { return view_; }

 private:
  std::string owned_;
  std::string_view view_;
};

}  // namespace

bool HasNoChildElements(Node node) {
  for (Node child = node.FirstChild(); child; child = child.NextSibling()) {
    if (child.Kind() == xml::NodeKind::Element) return false;
  }
  return true;
}

Node FindChildNode(Node node, AnsiStringView name) {
  if (!node) return {};
  return node.Child(Utf8Text(name));
}

AnsiString GetNodeText(Node node, AnsiStringView prefix, AnsiStringView suffix) {
  if (!node) return {};
  try {
    std::string text = node.Text();
    if (!ansi::IsSameInUtf8(text)) text = ansi::Utf8ToAnsi(text);
    if (prefix.empty() && suffix.empty()) return text;
    return std::string(prefix).append(text).append(suffix);
  } catch (const std::exception& e) {
    ShowMessage(e.what());
    return {};
  }
}

Node FindAttributeNode(Node node, AnsiStringView name) {
  return node.Attribute(Utf8Text(name));
}

void AddTextChild(Node node, AnsiStringView name, AnsiStringView value) {
  if (value.empty()) return;
  node.AppendElement(Utf8Text(name)).SetText(Utf8Text(value));
}

void SetNodeAttribute(Node node, AnsiStringView name, AnsiStringView value) {
  if (value.empty()) return;
  node.SetAttribute(Utf8Text(name), Utf8Text(value));
}

AnsiString ExtractTaxNumber(AnsiStringView eLocation) {
  // A text of 4 characters or fewer has nothing after the prefix. "C:AB12345678" gives "12345678";
  // a shorter "C:AB123" gives "123", as substr stops at the end.
  if (eLocation.size() <= 4) return {};
  return std::string(eLocation.substr(4, 8));
}

}  // namespace eolvestra
