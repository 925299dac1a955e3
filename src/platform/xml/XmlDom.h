#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/TextEncoding.h"

// A small document model over libxml2. Names and texts are UTF-8; a document is parsed from
// octets.
// Parsing never loads external entities or DTDs, refuses entity declarations and never
// touches the network.
struct _xmlDoc;
struct _xmlNode;

namespace eolvestra::xml {

enum class NodeKind { Element, Attribute, Text, CData, Comment, Other };

// A non-owning handle to a node; valid while its Document lives. A default-constructed
// Node is null.
class Node {
 public:
  Node() = default;
  explicit Node(_xmlNode* node) : node_(node) {}

  explicit operator bool() const { return node_ != nullptr; }
  bool operator==(const Node& other) const = default;

  NodeKind Kind() const;
  // Qualified name (with prefix, if any) and local name.
  Utf8String Name() const;
  Utf8String LocalName() const;
  Utf8String NamespaceUri() const;

  Node FirstChild() const;
  Node NextSibling() const;
  Node Parent() const;
  // First child element whose qualified or local name equals name (case-sensitive).
  Node ChildElement(Utf8StringView name) const;
  // First child node of any kind whose qualified or local name equals name.
  Node Child(Utf8StringView name) const;
  Node Attribute(Utf8StringView name) const;
  // The value of the attribute with this local name in this namespace, if there is one.
  std::optional<Utf8String> AttributeNs(Utf8StringView localName,
                                        Utf8StringView namespaceUri) const;

  // The DOM's text of an element: empty without content, the value of a single text or
  // CDATA child, else EDOMError "Element does not contain a single text node".
  // Attributes and text nodes give their own value.
  Utf8String Text() const;
  // The text of the node and of everything below it, joined in document order.
  Utf8String Content() const;
  // The node and everything below it as XML text, without added layout.
  Utf8String OuterXml() const;
  // Replaces the content with one text node.
  void SetText(Utf8StringView text);

  // Appends a new child element after the last child and returns it.
  Node AppendElement(Utf8StringView name);
  void SetAttribute(Utf8StringView name, Utf8StringView value);
  // Takes the node out of its parent and frees it with everything below; the handle and
  // every handle into that subtree become invalid.
  void Remove();

 private:
  _xmlNode* node_ = nullptr;
};

struct SerializeOptions {
  bool indent = true;
  bool declaration = true;
  // Every line, the last included, ends with CR LF; so does every line feed in text.
  bool crlf = false;
};

class Document {
 public:
  // A new empty document (no root yet).
  Document();
  ~Document();
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // Parses octets; the encoding comes from a byte-order mark or the declaration, UTF-8
  // otherwise. Whitespace-only text between elements is dropped. Throws EDOMParseError
  // with the reason, "Line: n" and up to 40 characters of the offending line.
  static Document Parse(std::string_view octets);

  Node Root() const;
  Node CreateRoot(Utf8StringView name);
  // UTF-8 text with "<?xml version="1.0" encoding="UTF-8"?>" and LF line ends (CR LF with
  // crlf).
  Utf8String Serialize(const SerializeOptions& options = {}) const;

 private:
  struct Deleter {
    void operator()(_xmlDoc* doc) const;
  };
  std::unique_ptr<_xmlDoc, Deleter> doc_;
};

}  // namespace eolvestra::xml
