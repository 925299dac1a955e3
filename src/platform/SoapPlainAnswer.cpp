/*
 * Reads a SOAP answer without building a document tree, provided it keeps to a narrow subset of
 * XML; anything outside that subset yields nullopt instead of an error. One forward pass checks
 * the syntax, resolves namespaces and fills flat vectors of elements and attributes that refer to
 * each other by index. A second step walks those vectors from the envelope through the body to the
 * result element and decides between absent, nil and text. The names and values in the vectors are
 * views into the answer's own buffer, so that buffer must outlive both steps; only the final text
 * is copied.
 */
#include "platform/SoapPlainAnswer.h"

#include <cstddef>
#include <string>
#include <vector>

#include "platform/SoapText.h"

namespace eolvestra {
namespace {

using soaptext::EqualsNoCase;

constexpr std::string_view kEnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr std::string_view kXsiNs = "http://www.w3.org/2001/XMLSchema-instance";
constexpr std::string_view kXmlNs = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kXmlnsNs = "http://www.w3.org/2000/xmlns/";
// Stands for "no element": the parent of the root, and the outcome of a search that finds nothing.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);
// Beyond these the answer is not plain; the parser's own limits then apply.
constexpr std::size_t kMaxDepth = 64;
constexpr std::size_t kMaxElements = 512;
constexpr std::size_t kMaxRun = 1 << 20;

struct Attribute {
  std::string_view local;
  std::string_view ns;
  std::string_view value;
};

// Links are indices rather than pointers, because the vector may reallocate as it grows. The
// attributes are the slice of the shared attribute vector that begins at firstAttribute. The qname
// keeps its prefix for the comparison with the end tag.
struct Element {
  std::string_view qname;
  std::string_view local;
  std::string_view ns;
  std::size_t parent = kNone;
  std::size_t firstAttribute = 0;
  std::size_t attributes = 0;
  std::size_t elementChildren = 0;
  std::size_t textRuns = 0;
  std::string_view text;  // the last run of text directly inside
  // As the parser's document holds it: layout between elements is dropped, other text kept.
  bool HasChildren() const { return elementChildren > 0 || textRuns > 0; }
};

// The owner is the index of the element that carries the declaration, which tells when the binding
// goes out of scope.
struct Binding {
  std::string_view prefix;  // empty: the default namespace
  std::string_view uri;     // empty: none
  std::size_t owner;
};

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool IsNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool IsNameChar(char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Reads the answer into a flat list of elements in document order; false as soon as
// anything is not plain.
class PlainReader {
 public:
  explicit PlainReader(std::string_view in) : in_(in) {}

  // True only when a single root element, with white space at most after it, uses up the whole
  // input. Each turn of the loop consumes input or fails: at the end of the input with elements
  // still open, Text returns false. Comments, CDATA and processing instructions fail in StartTag,
  // since no name follows their '<'.
  bool Read() {
    if (in_.starts_with("<?xml") && !Declaration()) return false;
    SkipSpace();
    if (!At('<') || !StartTag()) return false;
    while (!open_.empty()) {
      if (At('<')) {
        if (Peek(1) == '/' ? !EndTag() : !StartTag()) return false;
      } else if (!Text()) {
        return false;
      }
    }
    SkipSpace();
    return pos_ == in_.size();
  }

  const std::vector<Element>& Elements() const { return elements_; }
  const std::vector<Attribute>& Attributes() const { return attributes_; }

 private:
  bool At(char c) const { return pos_ < in_.size() && in_[pos_] == c; }
  char Peek(std::size_t ahead) const {
    return pos_ + ahead < in_.size() ? in_[pos_ + ahead] : '\0';
  }
  bool Take(std::string_view text) {
    if (!in_.substr(pos_).starts_with(text)) return false;
    pos_ += text.size();
    return true;
  }
  bool SkipSpace() {
    std::size_t start = pos_;
    while (pos_ < in_.size() && IsSpace(in_[pos_])) ++pos_;
    return pos_ > start;
  }

  // A name with at most one colon inside it.
  std::string_view Name() {
    std::size_t start = pos_;
    if (!IsNameStart(Peek(0))) return {};
    bool colon = false;
    while (pos_ < in_.size() && (IsNameChar(in_[pos_]) || in_[pos_] == ':')) {
      if (in_[pos_] == ':') {
        // Refuses a second colon and a colon without a name start after it, so "a:b" passes while
        // "a:", "a::b" and "a:1" come back empty. Callers treat empty as failure.
        if (colon || !IsNameStart(Peek(1))) return {};
        colon = true;
      }
      ++pos_;
    }
    return pos_ - start > 1000 ? std::string_view() : in_.substr(start, pos_ - start);
  }

  // A quoted value of printable ASCII without markup, references or characters the parser
  // would normalise.
  bool Quoted(std::string_view& value) {
    char quote = Peek(0);
    if (quote != '"' && quote != '\'') return false;
    std::size_t start = ++pos_;
    while (pos_ < in_.size() && in_[pos_] != quote) {
      unsigned char c = static_cast<unsigned char>(in_[pos_]);
      if (c < 0x20 || c >= 0x80 || c == '<' || c == '&') return false;
      ++pos_;
    }
    if (pos_ >= in_.size()) return false;
    value = in_.substr(start, pos_ - start);
    ++pos_;
    return true;
  }

  bool Pair(std::string_view& name, std::string_view& value) {
    name = Name();
    if (name.empty()) return false;
    SkipSpace();
    if (!Take("=")) return false;
    SkipSpace();
    return Quoted(value);
  }

  // version "1.0", optionally encoding UTF-8; nothing else.
  bool Declaration() {
    // Skips the five characters of "<?xml" that Read has already matched. The space required next
    // turns away targets such as "<?xml-stylesheet".
    pos_ = 5;
    std::string_view name, value;
    if (!SkipSpace() || !Pair(name, value) || name != "version" || value != "1.0") return false;
    bool space = SkipSpace();
    if (space && IsNameStart(Peek(0))) {
      if (!Pair(name, value) || name != "encoding" || !EqualsNoCase(value, "UTF-8")) {
        return false;
      }
      SkipSpace();
    }
    return Take("?>");
  }

  static void Split(std::string_view qname, std::string_view& prefix, std::string_view& local) {
    std::size_t colon = qname.find(':');
    prefix = colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon);
    local = colon == std::string_view::npos ? qname : qname.substr(colon + 1);
  }

  // The URI bound to `prefix`; false when it is not bound (an unprefixed name is then in
  // no namespace).
  bool Resolve(std::string_view prefix, std::string_view& uri) const {
    // Searches from the newest binding back, so an inner declaration hides an outer one with the
    // same prefix. After xmlns="" the default binding is found with an empty URI, which again
    // means no namespace.
    for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it) {
      if (it->prefix == prefix) {
        uri = it->uri;
        return true;
      }
    }
    uri = {};
    return prefix.empty();
  }

  // A namespace declaration; false for one the parser would refuse or treat specially.
  bool Declare(std::string_view prefix, std::string_view uri, std::size_t owner) {
    if (prefix == "xml" || prefix == "xmlns" || uri == kXmlNs || uri == kXmlnsNs) return false;
    // Only the default namespace can be undeclared; xmlns:p="" is an error in Namespaces in XML
    // 1.0.
    if (!prefix.empty() && uri.empty()) return false;
    bindings_.push_back({prefix, uri, owner});
    return true;
  }

  // Expects pos_ on the '<'. Names are resolved only after the whole tag has been read, because a
  // declaration may stand after the attribute that uses its prefix, or apply to the element's own
  // name.
  bool StartTag() {
    ++pos_;
    if (elements_.size() >= kMaxElements || open_.size() >= kMaxDepth) return false;
    // The index this element will get when it is appended below; declarations in the tag are
    // already recorded under it.
    const std::size_t index = elements_.size();
    Element element;
    element.qname = Name();
    if (element.qname.empty()) return false;
    element.parent = open_.empty() ? kNone : open_.back();
    element.firstAttribute = attributes_.size();
    std::vector<std::string_view> qnames;  // of the attributes, to refuse repeated ones
    std::vector<std::string_view> prefixes;
    bool closed = false;
    for (;;) {
      bool space = SkipSpace();
      if (Take("/>")) {
        closed = true;
        break;
      }
      if (Take(">")) break;
      std::string_view name, value;
      // White space must precede every attribute, so a="1"b="2" is refused.
      if (!space || !Pair(name, value)) return false;
      for (std::string_view seen : qnames) {
        if (seen == name) return false;
      }
      qnames.push_back(name);
      std::string_view prefix, local;
      Split(name, prefix, local);
      if (name == "xmlns" || prefix == "xmlns") {
        // Plain xmlns declares the default namespace; for xmlns:p the local part "p" is the prefix
        // being declared. Declarations do not enter the attribute list.
        if (!Declare(prefix.empty() ? std::string_view() : local, value, index)) return false;
        continue;
      }
      if (prefix == "xml") return false;
      attributes_.push_back({local, {}, value});
      prefixes.push_back(prefix);
    }
    element.attributes = attributes_.size() - element.firstAttribute;
    std::string_view prefix;
    Split(element.qname, prefix, element.local);
    if (prefix == "xmlns" || !Resolve(prefix, element.ns)) return false;
    for (std::size_t i = 0; i < element.attributes; ++i) {
      Attribute& attribute = attributes_[element.firstAttribute + i];
      // An attribute without a prefix keeps an empty namespace; unlike an element, it does not
      // take the default one.
      if (!prefixes[i].empty() && !Resolve(prefixes[i], attribute.ns)) return false;
      // Different prefixes can name the same attribute: with p and q bound to one URI, p:x and q:x
      // pass the textual check above but are duplicates here.
      for (std::size_t j = 0; j < i; ++j) {
        const Attribute& other = attributes_[element.firstAttribute + j];
        if (other.local == attribute.local && other.ns == attribute.ns) return false;
      }
    }
    if (element.parent != kNone) ++elements_[element.parent].elementChildren;
    elements_.push_back(element);
    // An empty-element tag is never put on the open stack, so its bindings have to be dropped at
    // once.
    if (closed) {
      Close(index);
    } else {
      open_.push_back(index);
    }
    return true;
  }

  // Bindings are added in document order and inner elements close first, so those of the closing
  // element are at the end of the vector.
  void Close(std::size_t index) {
    while (!bindings_.empty() && bindings_.back().owner == index) bindings_.pop_back();
  }

  bool EndTag() {
    pos_ += 2;
    std::string_view name = Name();
    SkipSpace();
    // The names are compared as written, prefix included: </q:x> does not close <p:x> even when
    // both prefixes have the same URI.
    if (name.empty() || name != elements_[open_.back()].qname || !Take(">")) return false;
    Close(open_.back());
    open_.pop_back();
    return true;
  }

  // Text up to the next tag, with nothing the parser would replace or convert.
  bool Text() {
    std::size_t start = pos_;
    while (pos_ < in_.size() && in_[pos_] != '<') {
      unsigned char c = static_cast<unsigned char>(in_[pos_]);
      if ((c < 0x20 && c != '\t' && c != '\n') || c >= 0x80 || c == '&') return false;
      // The sequence "]]>" is not allowed in XML text. The bound on pos_ keeps both look-backs
      // inside this run: the earliest match has its '>' at start + 2.
      if (c == '>' && pos_ >= start + 2 && in_[pos_ - 1] == ']' && in_[pos_ - 2] == ']') {
        return false;
      }
      ++pos_;
    }
    if (pos_ >= in_.size() || pos_ - start > kMaxRun) return false;
    Element& owner = elements_[open_.back()];
    ++owner.textRuns;
    owner.text = in_.substr(start, pos_ - start);
    return true;
  }

  std::string_view in_;
  std::size_t pos_ = 0;
  std::vector<Element> elements_;
  std::vector<Attribute> attributes_;
  std::vector<Binding> bindings_;
  std::vector<std::size_t> open_;
};

// What the full reading does with a parsed answer, for the plain one; nullopt wherever it
// would raise an error or read a fault.
class PlainAnswer {
 public:
  // Holds references to the reader's vectors, so the reader must outlive this object and must have
  // finished Read with success; Result relies on there being a root at index 0.
  explicit PlainAnswer(const PlainReader& reader)
      : elements_(reader.Elements()), attributes_(reader.Attributes()) {}

  std::optional<SoapResult> Result() const {
    const Element& root = elements_[0];
    if (root.local != "Envelope" || root.ns != kEnvelopeNs || !root.HasChildren()) {
      return std::nullopt;
    }
    std::size_t body = kNone;
    bool header = false;
    // Starting at index 0 is harmless, as the root's parent is kNone and it cannot be found as its
    // own child. Children with other names are passed over, while a second Header or Body gives
    // nullopt.
    for (std::size_t child = Next(0, 0); child != kNone; child = Next(0, child + 1)) {
      std::string_view name = elements_[child].local;
      if (name == "Header") {
        if (header) return std::nullopt;
        header = true;
      } else if (name == "Body") {
        if (body != kNone) return std::nullopt;
        body = child;
      }
    }
    SoapResult result;
    std::size_t response = body == kNone ? kNone : Next(body, body + 1);
    // A missing or empty body, like a response element without content further down, is a valid
    // answer without a result, hence the untouched SoapResult rather than nullopt.
    if (response == kNone) return result;
    if (elements_[response].local == "Fault") return std::nullopt;
    if (!elements_[response].HasChildren()) return result;
    std::size_t element = ResultElement(response);
    // Without child elements the content is at most one run of text, so the element's last run is
    // its whole text.
    if (element == kNone || elements_[element].elementChildren > 0) return std::nullopt;
    result.present = true;
    result.nil = IsNil(elements_[element]);
    if (!result.nil) result.text = std::string(elements_[element].text);
    return result;
  }

 private:
  // The first element child of `parent` at or after index `from`.
  std::size_t Next(std::size_t parent, std::size_t from) const {
    for (std::size_t i = from; i < elements_.size(); ++i) {
      if (elements_[i].parent == parent) return i;
    }
    return kNone;
  }

  std::size_t ResultElement(std::size_t response) const {
    std::size_t first = Next(response, response + 1);
    // A sole child is the result whatever its name. Among several, the first one called Result or
    // Return counts: for Count, Return it is the second child.
    if (elements_[response].elementChildren == 1) return first;
    for (std::size_t child = first; child != kNone; child = Next(response, child + 1)) {
      std::string_view name = elements_[child].local;
      if (EqualsNoCase(name, "Result") || EqualsNoCase(name, "Return")) return child;
    }
    return kNone;
  }

  bool IsNil(const Element& element) const {
    // An attribute NULL is looked for before nil, whatever their order in the tag, and the first
    // found settles the matter: "false" makes even an empty element not nil, and "true" makes one
    // with text nil.
    for (std::string_view name : {"NULL", "nil"}) {
      for (std::size_t i = 0; i < element.attributes; ++i) {
        const Attribute& attribute = attributes_[element.firstAttribute + i];
        if (attribute.local == name && attribute.ns == kXsiNs) {
          return attribute.value == "1" || EqualsNoCase(attribute.value, "true");
        }
      }
    }
    // Without such an attribute, an element with no content is nil, be it <Return/> or
    // <Return></Return>, unless it has an href. White space alone counts as content.
    if (element.HasChildren()) return false;
    for (std::size_t i = 0; i < element.attributes; ++i) {
      if (attributes_[element.firstAttribute + i].local == "href") return false;
    }
    return true;
  }

  const std::vector<Element>& elements_;
  const std::vector<Attribute>& attributes_;
};

}  // namespace

// The result owns its text, so it stays valid after the envelope's buffer is gone.
std::optional<SoapResult> ReadPlainSoapResponse(std::string_view envelope) {
  PlainReader reader(envelope);
  if (!reader.Read()) return std::nullopt;
  return PlainAnswer(reader).Result();
}

}  // namespace eolvestra
