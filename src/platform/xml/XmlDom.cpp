/*
 * Wraps libxml2 trees in two types: a Document that owns the tree and Node handles that only point
 * into it. Parsing prepares the library once, reads the octets under handlers that stop at an
 * entity declaration, hands the tree to a Document and strips layout whitespace before the caller
 * sees it. Node methods then read or change that shared tree directly, so a change made through
 * one handle shows through the others. Serialising lets libxml2 write the root and adds the
 * declaration and line ends itself. Failures leave as EDOMError or EDOMParseError, with texts from
 * one table.
 */
#include "platform/xml/XmlDom.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include <limits>

#include "platform/base/AsciiText.h"
#include "platform/base/Errors.h"
#include "platform/base/FixedText.h"
#include "platform/base/Once.h"
#include "platform/os/FloatingPoint.h"
#include "platform/xml/XmlEncodings.h"

namespace eolvestra::xml {
namespace {

// libxml2 sets up its globals lazily on first use, which races when several threads start
// at once (and leaks the mutexes it makes twice); set them up once, before any use. Its
// NaN is 0.0 / 0.0: computed with the exceptions masked, whoever calls.
void InitLibxml() {
  static Once once;
  once([] {
    const HostFloatingPoint masked;
    xmlInitParser();
#if defined(_WIN32)
    RegisterCodePageEncodings();
#endif
  });
}

// The pointer borrows from s. A temporary passed as X(std::string(name)) lives until the end of
// the full expression, so it may be used inside a library call but not kept after it.
const xmlChar* X(const std::string& s) {
  return reinterpret_cast<const xmlChar*>(s.c_str());
}
// Copies the text, and turns libxml2's null for "nothing there" into an empty string.
std::string S(const xmlChar* s) {
  return s ? reinterpret_cast<const char*>(s) : std::string();
}

// Strings that libxml2 hands over to the caller must go back through its own xmlFree.
struct XmlFree {
  void operator()(xmlChar* p) const { xmlFree(p); }
};
using XmlString = std::unique_ptr<xmlChar, XmlFree>;

struct CtxtFree {
  void operator()(xmlParserCtxtPtr p) const { xmlFreeParserCtxt(p); }
};

bool IsWhitespaceOnly(const xmlChar* content) {
  return !content || ascii::Trim(reinterpret_cast<const char*>(content)).empty();
}

// Starts at the parent's first child, so elements before and after the node both count. The node
// itself would count too if it were an element; the caller asks only about text nodes.
bool HasElementSibling(xmlNodePtr node) {
  for (xmlNodePtr n = node->parent ? node->parent->children : nullptr; n; n = n->next) {
    if (n->type == XML_ELEMENT_NODE) return true;
  }
  return false;
}

// Indentation between elements is layout, not content: drop it so re-serialising is clean.
void DropLayoutWhitespace(xmlNodePtr node) {
  for (xmlNodePtr child = node->children; child;) {
    // Taken before the child may be freed, since its links are gone afterwards.
    xmlNodePtr next = child->next;
    // "<a> </a>" keeps its space because no element stands beside it, while "<a> <b/> </a>" loses
    // both. Elements are never removed here, so the answer does not depend on which text goes
    // first. CDATA sections have another node type and stay.
    if (child->type == XML_TEXT_NODE && IsWhitespaceOnly(child->content) &&
        HasElementSibling(child)) {
      xmlUnlinkNode(child);
      xmlFreeNode(child);
    } else if (child->type == XML_ELEMENT_NODE) {
      DropLayoutWhitespace(child);
    }
    child = next;
  }
}

// Every text the document model fails with; the first is the one the pack formats rely on.
enum class XmlText {
  kNotSingleTextNode,
  kParseError,         // the reason, the line number, up to 40 characters of that line
  kInvalidDocument,    // the reason when the parser gives none
  kEntityDeclaration,  // the line number
  kTooLarge,
  kNoParser,
  kCannotSerialise,  // "document" or "node"
  kCannotSetText,
  kCannotCreateElement,  // the name
  kCannotSetAttribute,   // the name
};

std::string XmlErrorText(XmlText text, std::initializer_list<std::string_view> args = {}) {
  static constexpr std::string_view kTexts[] = {
      "Element does not contain a single text node",
      "%s\nLine: %s\n%s",
      "Invalid XML document",
      "Entity declarations are not allowed\nLine: %s",
      "XML document is too large",
      "Cannot create XML parser",
      "Cannot serialise XML %s",
      "Cannot set element text",
      "Cannot create element \"%s\"",
      "Cannot set attribute \"%s\"",
  };
  // Checks the number of texts, not their order: each text must stand at its enumerator's
  // position, and a new last enumerator has to be named here.
  static_assert(std::size(kTexts) == static_cast<std::size_t>(XmlText::kCannotSetAttribute) + 1);
  return FillText(kTexts[static_cast<std::size_t>(text)], args);
}

// Entity declarations are how external files and exponential expansions get in; the
// documents this library reads never need them, so the parse stops at the first one.
struct ParseGuard {
  bool entityDeclared = false;
};

// Runs inside the parser as a SAX callback, where ctx is the parser context and _private holds the
// guard that Parse put there. The flag tells ThrowParseError why the parse stopped.
void RefuseEntityDecl(void* ctx, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
  static_cast<ParseGuard*>(ctxt->_private)->entityDeclared = true;
  xmlStopParser(ctxt);
}

void RefuseUnparsedEntityDecl(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*,
                              const xmlChar*) {
  RefuseEntityDecl(ctx, nullptr, 0, nullptr, nullptr, nullptr);
}

std::string SourceLine(std::string_view octets, int line) {
  size_t start = 0;
  for (int n = 1; n < line && start != std::string_view::npos; ++n) {
    start = octets.find('\n', start);
    if (start != std::string_view::npos) ++start;
  }
  if (start == std::string_view::npos || start >= octets.size()) return {};
  size_t end = octets.find_first_of("\r\n", start);
  std::string_view text = octets.substr(start, end == std::string_view::npos ? end : end - start);
  return std::string(text.substr(0, 40));
}

[[noreturn]] void ThrowParseError(xmlParserCtxtPtr ctxt, const ParseGuard& guard,
                                  std::string_view octets) {
  // Tested first, so that the refusal is reported rather than whatever error the stopped parser
  // has recorded.
  if (guard.entityDeclared) {
    const int line = xmlSAX2GetLineNumber(ctxt);
    throw EDOMParseError(XmlErrorText(XmlText::kEntityDeclaration, {std::to_string(line)}), line);
  }
  const xmlError* err = xmlCtxtGetLastError(ctxt);
  // The message belongs to the parser context, so it is copied before the throw unwinds and frees
  // that context.
  std::string reason = err && err->message ? std::string(ascii::Trim(err->message))
                                           : XmlErrorText(XmlText::kInvalidDocument);
  int line = err ? err->line : 0;
  throw EDOMParseError(
      XmlErrorText(XmlText::kParseError, {reason, std::to_string(line), SourceLine(octets, line)}),
      line);
}

// Every line feed of text becomes CR LF; a CR already before one is not doubled.
std::string WithCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The last line gets its CR LF even when the text had no final line feed: "a\nb" becomes
    // "a\r\nb\r\n". Empty text stays empty.
    out.append(line).append("\r\n");
    start = end + 1;
  }
  return out;
}

}  // namespace

// --- Node -----------------------------------------------------------------------------

NodeKind Node::Kind() const {
  switch (node_->type) {
    case XML_ELEMENT_NODE:
      return NodeKind::Element;
    case XML_ATTRIBUTE_NODE:
      return NodeKind::Attribute;
    case XML_TEXT_NODE:
      return NodeKind::Text;
    case XML_CDATA_SECTION_NODE:
      return NodeKind::CData;
    case XML_COMMENT_NODE:
      return NodeKind::Comment;
    default:
      return NodeKind::Other;
  }
}

Utf8String Node::LocalName() const {
  return S(node_->name);
}

Utf8String Node::Name() const {
  // The namespace is read only from elements and attributes. Other things reached as nodes, such
  // as the document that is the root's parent, have no such field in their struct.
  if ((node_->type == XML_ELEMENT_NODE || node_->type == XML_ATTRIBUTE_NODE) && node_->ns &&
      node_->ns->prefix) {
    return S(node_->ns->prefix) + ":" + S(node_->name);
  }
  return S(node_->name);
}

Utf8String Node::NamespaceUri() const {
  bool named = node_->type == XML_ELEMENT_NODE || node_->type == XML_ATTRIBUTE_NODE;
  return named && node_->ns ? S(node_->ns->href) : std::string();
}

Node Node::FirstChild() const {
  // libxml2 keeps an attribute's value in child text nodes; they are hidden here, and Text() gives
  // the value.
  return Node(node_->type == XML_ATTRIBUTE_NODE ? nullptr : node_->children);
}
Node Node::NextSibling() const {
  return Node(node_->next);
}
Node Node::Parent() const {
  return Node(node_->parent);
}

// The qualified or the local name; compared in place, since this runs for every child of
// every lookup.
static bool NameMatches(const xmlNode* raw, std::string_view name) {
  std::string_view local = raw->name ? reinterpret_cast<const char*>(raw->name) : "";
  if (local == name) return true;
  const bool named = raw->type == XML_ELEMENT_NODE || raw->type == XML_ATTRIBUTE_NODE;
  if (!named || !raw->ns || !raw->ns->prefix) return false;
  std::string_view prefix = reinterpret_cast<const char*>(raw->ns->prefix);
  // For prefix "w" and local name "p", "w:p" matches: its length 3 is 1 + 1 + 1. The length test
  // comes first and keeps the index of the colon in range.
  return name.size() == prefix.size() + 1 + local.size() && name.starts_with(prefix) &&
         name[prefix.size()] == ':' && name.ends_with(local);
}

Node Node::Child(Utf8StringView name) const {
  for (xmlNodePtr n = FirstChild().node_; n; n = n->next) {
    // libxml2 names its text nodes "text", so without the type test a lookup of "text" could
    // return character data instead of an element of that name.
    if (n->type != XML_TEXT_NODE && NameMatches(n, name)) return Node(n);
  }
  return {};
}

Node Node::ChildElement(Utf8StringView name) const {
  for (xmlNodePtr n = FirstChild().node_; n; n = n->next) {
    if (n->type == XML_ELEMENT_NODE && NameMatches(n, name)) return Node(n);
  }
  return {};
}

Node Node::Attribute(Utf8StringView name) const {
  if (node_->type != XML_ELEMENT_NODE) return {};
  for (xmlAttrPtr a = node_->properties; a; a = a->next) {
    // xmlAttr begins with the same fields as xmlNode, which is what lets a Node stand for an
    // attribute.
    auto* n = reinterpret_cast<xmlNodePtr>(a);
    if (NameMatches(n, name)) return Node(n);
  }
  return {};
}

std::optional<Utf8String> Node::AttributeNs(Utf8StringView localName,
                                            Utf8StringView namespaceUri) const {
  if (node_->type != XML_ELEMENT_NODE) return std::nullopt;
  XmlString value(xmlGetNsProp(node_, X(std::string(localName)), X(std::string(namespaceUri))));
  // Null means there is no such attribute; one that is present but empty gives an empty string.
  if (!value) return std::nullopt;
  return S(value.get());
}

Utf8String Node::Text() const {
  switch (node_->type) {
    case XML_ATTRIBUTE_NODE: {
      XmlString value(xmlNodeGetContent(node_));
      return S(value.get());
    }
    case XML_ELEMENT_NODE:
      break;
    default:
      return S(node_->content);
  }
  xmlNodePtr child = node_->children;
  if (!child) return {};
  // "<a/>" gives an empty string and "<a>x</a>" gives "x"; "<a>x<b/></a>" throws, and so does text
  // with a comment beside it.
  bool single = child->next == nullptr;
  bool textual = child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE;
  if (!single || !textual) throw EDOMError(XmlErrorText(XmlText::kNotSingleTextNode));
  return S(child->content);
}

Utf8String Node::Content() const {
  XmlString text(xmlNodeGetContent(node_));
  return S(text.get());
}

Utf8String Node::OuterXml() const {
  std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> buffer(xmlBufferCreate(), xmlBufferFree);
  if (!buffer) throw EDOMError(XmlErrorText(XmlText::kCannotSerialise, {"node"}));
  xmlNodeDump(buffer.get(), node_->doc, node_, 0, 0);
  return S(xmlBufferContent(buffer.get()));
}

void Node::SetText(Utf8StringView text) {
  // Frees the present children, so handles to them become invalid.
  xmlNodeSetContent(node_, nullptr);
  if (text.empty()) return;
  // A text node takes the characters literally, so "&" needs no escaping by the caller.
  // xmlNodeSetContent would read its argument as markup with entity references.
  xmlNodePtr child = xmlNewDocTextLen(node_->doc, reinterpret_cast<const xmlChar*>(text.data()),
                                      static_cast<int>(text.size()));
  if (!child) throw EDOMError(XmlErrorText(XmlText::kCannotSetText));
  xmlAddChild(node_, child);
}

Node Node::AppendElement(Utf8StringView name) {
  // The name is stored whole and without a namespace: after AppendElement("w:p"), LocalName() is
  // "w:p" as well.
  xmlNodePtr child = xmlNewDocNode(node_->doc, nullptr, X(std::string(name)), nullptr);
  if (!child) throw EDOMError(XmlErrorText(XmlText::kCannotCreateElement, {name}));
  xmlAddChild(node_, child);
  return Node(child);
}

void Node::SetAttribute(Utf8StringView name, Utf8StringView value) {
  if (!xmlSetProp(node_, X(std::string(name)), X(std::string(value)))) {
    throw EDOMError(XmlErrorText(XmlText::kCannotSetAttribute, {name}));
  }
}

void Node::Remove() {
  // xmlFreeNode does not detach the node, so without this the parent and siblings would keep
  // pointers to freed memory.
  xmlUnlinkNode(node_);
  xmlFreeNode(node_);
  node_ = nullptr;
}

// --- Document -------------------------------------------------------------------------

void Document::Deleter::operator()(_xmlDoc* doc) const {
  xmlFreeDoc(doc);
}

// The comma operator runs the library setup before xmlNewDoc, the first libxml2 call here.
Document::Document() : doc_((InitLibxml(), xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")))) {}
Document::~Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

Document Document::Parse(std::string_view octets) {
  InitLibxml();
  // xmlCtxtReadMemory takes the length as an int, so a larger size must be refused before the cast
  // below.
  if (octets.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
    throw EDOMParseError(XmlErrorText(XmlText::kTooLarge));
  }
  std::unique_ptr<xmlParserCtxt, CtxtFree> ctxt(xmlNewParserCtxt());
  if (!ctxt) throw EDOMParseError(XmlErrorText(XmlText::kNoParser));
  ParseGuard guard;
  ctxt->_private = &guard;
  // Set on this context's own handler table, before reading starts; other parsers are unaffected.
  ctxt->sax->entityDecl = RefuseEntityDecl;
  ctxt->sax->unparsedEntityDecl = RefuseUnparsedEntityDecl;
  // No NOENT (no entity substitution), no DTDLOAD, no HUGE: nothing outside is read and the
  // parser's own size limits stay on.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  xmlDocPtr doc = xmlCtxtReadMemory(ctxt.get(), octets.data(), static_cast<int>(octets.size()),
                                    nullptr, nullptr, options);
  Document result;
  // Ownership passes before the checks, so a tree built from a faulty document is freed when
  // ThrowParseError throws.
  result.doc_.reset(doc);
  if (!doc || !ctxt->wellFormed || guard.entityDeclared) ThrowParseError(ctxt.get(), guard, octets);
  if (xmlNodePtr root = xmlDocGetRootElement(doc)) DropLayoutWhitespace(root);
  return result;
}

Node Document::Root() const {
  return Node(xmlDocGetRootElement(doc_.get()));
}

Node Document::CreateRoot(Utf8StringView name) {
  xmlNodePtr root = xmlNewDocNode(doc_.get(), nullptr, X(std::string(name)), nullptr);
  if (!root) throw EDOMError(XmlErrorText(XmlText::kCannotCreateElement, {name}));
  // xmlDocSetRootElement returns the root it replaced, detached, or null if there was none.
  // Freeing it invalidates handles into the old tree.
  xmlFreeNode(xmlDocSetRootElement(doc_.get(), root));
  return Node(root);
}

static std::string SerializeWithLibxml2(xmlNodePtr root, bool indent) {
  std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> buffer(xmlBufferCreate(), xmlBufferFree);
  int saveOptions = XML_SAVE_NO_DECL | (indent ? XML_SAVE_FORMAT : 0);
  xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer.get(), "UTF-8", saveOptions);
  if (!save) throw EDOMError(XmlErrorText(XmlText::kCannotSerialise, {"document"}));
  xmlSaveTree(save, root);
  // Closing flushes the pending output into the buffer, so it must come before the buffer is read.
  xmlSaveClose(save);
  return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                     static_cast<size_t>(xmlBufferLength(buffer.get())));
}

Utf8String Document::Serialize(const SerializeOptions& options) const {
  const std::string_view newline = options.crlf ? "\r\n" : "\n";
  std::string out;
  if (options.declaration) out.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>").append(newline);
  xmlNodePtr root = xmlDocGetRootElement(doc_.get());
  if (!root) return out;
  out.append(SerializeWithLibxml2(root, options.indent));
  // The declaration's CR LF is already in out and is not doubled. Line feeds inside text content
  // are converted along with the layout.
  if (options.crlf) out = WithCrLf(out);
  // With neither indent nor crlf, nothing is added after the root's closing tag.
  if ((options.indent || options.crlf) && !out.ends_with(newline)) out.append(newline);
  return out;
}

}  // namespace eolvestra::xml
