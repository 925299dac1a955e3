/*
 * Feeds small documents to the XML wrapper and compares what comes back: node text, serialised
 * octets, or the kind and text of the failure. Most tests parse a string and walk from Root()
 * through child and attribute lookups; others build a tree with CreateRoot and AppendElement and
 * serialise it under different options. They share no state, as each test makes its own documents.
 * Expected strings are exact to the octet, so a change in escaping, indentation or line ends shows
 * here first.
 */
#include "platform/xml/XmlDom.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/Failure.h"
#include "common/TempDir.h"
#include "platform/base/Errors.h"

namespace eolvestra::xml {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using test::Failure;
using test::FailureOf;

// The text of the parse error; the test fails when the text parses or fails otherwise.
std::string ParseError(const std::string& text) {
  // The kind is checked with EXPECT, so the caller still gets the text and can report its own
  // mismatch beside this one.
  const Failure failure = FailureOf([&] { Document::Parse(text); });
  EXPECT_EQ(failure.kind, "EDOMParseError") << failure;
  return failure.text;
}

TEST(XmlDom, ExternalEntityIsNeverLoaded) {
  test::TempDir dir;
  test::WriteFile(dir / "secret.txt", "TOP-SECRET-MARKER");
  const std::string uri = "file://" + (dir / "secret.txt").string();
  // Three ways to name an outside file: a general entity used in the content, a parameter entity
  // expanded within the DTD, and the external DTD subset itself.
  for (std::string doc : {
           "<!DOCTYPE e [<!ENTITY x SYSTEM \"" + uri + "\">]><e>&x;</e>",
           "<!DOCTYPE e [<!ENTITY % p SYSTEM \"" + uri + "\"> %p;]><e/>",
           "<!DOCTYPE e SYSTEM \"" + uri + "\"><e>&x;</e>",
       }) {
    // Either refused, or parsed with the reference left unresolved: never the file's text.
    std::string seen;
    // When Parse throws, seen stays empty and the failure carries the text. Joining both lets one
    // check cover either outcome.
    const Failure failure = FailureOf([&] { seen = Document::Parse(doc).Serialize(); });
    EXPECT_THAT(seen + failure.text, Not(HasSubstr("TOP-SECRET"))) << doc;
  }
}

TEST(XmlDom, BillionLaughsFailsInsteadOfExpanding) {
  std::string doc = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">";
  // Each level refers ten times to the one below, and lol1 to the plain lol. Fully expanded, lol9
  // would be 10^9 copies of three letters, about 3 GB.
  for (int n = 1; n <= 9; ++n) {
    doc += "<!ENTITY lol" + std::to_string(n) + " \"";
    for (int k = 0; k < 10; ++k)
      doc += "&lol" + (n == 1 ? std::string() : std::to_string(n - 1)) + ";";
    doc += "\">";
  }
  doc += "]><lolz>&lol9;</lolz>";
  // The message shows that the declaration itself is refused, so the reference in the content is
  // never reached.
  EXPECT_THAT(ParseError(doc), HasSubstr("Entity declarations are not allowed"));
}

TEST(XmlDom, EncodingFromDeclarationOrByteOrderMark) {
  // Each row spells the same three letters, U+010D, U+0161 and U+017E, in its own encoding. The
  // UTF-16 row passes its length, 22, because its zero octets would otherwise end the string: 2
  // for the mark and 20 for ten characters.
  struct Case {
    const char* name;
    std::string octets;
  } cases[] = {
      {"windows-1250", "<?xml version=\"1.0\" encoding=\"windows-1250\"?><a>\xE8\x9A\x9E</a>"},
      {"cp1250", "<?xml version=\"1.0\" encoding=\"CP1250\"?><a>\xE8\x9A\x9E</a>"},
      {"iso-8859-2", "<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?><a>\xE8\xB9\xBE</a>"},
      {"ibm852", "<?xml version=\"1.0\" encoding=\"IBM852\"?><a>\x9F\xE7\xA7</a>"},
      {"utf8-bom", "\xEF\xBB\xBF<a>\xC4\x8D\xC5\xA1\xC5\xBE</a>"},
      {"utf8-plain", "<a>\xC4\x8D\xC5\xA1\xC5\xBE</a>"},
      {"utf16le-bom", std::string("\xFF\xFE<\0a\0>\0\x0D\x01\x61\x01\x7E\x01<\0/\0a\0>\0", 22)},
  };
  for (const auto& c : cases) {
    Document doc = Document::Parse(c.octets);
    EXPECT_EQ(doc.Root().Text(), "\xC4\x8D\xC5\xA1\xC5\xBE") << c.name;
  }
}

// Far more than one buffer of libxml2's: every piece converts, none is cut at its end.
TEST(XmlDom, ALongDocumentInACodePageReadsWhole) {
  // Each octet becomes two in UTF-8, so 300000 octets of input must give 600000 of text. A piece
  // lost or cut at a buffer's edge changes the result.
  const std::string body(300000, '\xE8');  // windows-1250: U+010D
  Document doc =
      Document::Parse("<?xml version=\"1.0\" encoding=\"windows-1250\"?><a>" + body + "</a>");
  std::string expected;
  for (std::size_t i = 0; i < body.size(); ++i) expected += "\xC4\x8D";
  EXPECT_EQ(doc.Root().Text(), expected);
}

// A byte the declared code page leaves undefined is an error, not a guess.
TEST(XmlDom, AByteTheDeclaredCodePageLacksIsAnError) {
  EXPECT_THROW(Document::Parse("<?xml version=\"1.0\" encoding=\"windows-1250\"?><a>\x81</a>"),
               EDOMParseError);
}

TEST(XmlDom, ParseErrorNamesReasonLineAndSource) {
  std::string error = ParseError("<a>\n  <b>text</c>\n</a>");
  std::vector<std::string> lines;
  // Splits the message at its line feeds. The condition allows start to equal the size, so an
  // empty line after a final line feed would count too and break the expected three.
  for (size_t start = 0, end; start <= error.size(); start = end + 1) {
    end = error.find('\n', start);
    if (end == std::string::npos) end = error.size();
    lines.push_back(error.substr(start, end - start));
  }
  ASSERT_EQ(lines.size(), 3u) << error;
  EXPECT_THAT(lines[0], HasSubstr("mismatch"));
  EXPECT_EQ(lines[1], "Line: 2");
  EXPECT_EQ(lines[2], "  <b>text</c>");
  // No line of the message may open with 41 of the x's, so an excerpt that starts within the long
  // run can show at most 40 of them.
  EXPECT_EQ(ParseError("<a>" + std::string(100, 'x')).find("\n" + std::string(41, 'x')),
            std::string::npos);
  // Empty input has to fail as a parse error too; its text is left open.
  ParseError("");
}

// The blanks around x survive because b has no element children, while the line breaks and blanks
// directly inside a are dropped and laid out anew at two blanks a level.
TEST(XmlDom, SerialisesIndentedWithoutLayoutWhitespace) {
  Document doc = Document::Parse("<a>\n   <b> x </b>\n   <c/>\n</a>");
  EXPECT_EQ(doc.Serialize(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>\n  <b> x </b>\n  <c/>\n</a>\n");
}

TEST(XmlDom, BuildsEscapedTextAndAttributes) {
  Document doc;
  Node root = doc.CreateRoot("r");
  // AppendElement returns the new child, not the parent, so SetText here fills t and the attribute
  // below goes to r.
  root.AppendElement("t").SetText("a & b < c");
  root.SetAttribute("k", "\"q\"");
  std::string text = doc.Serialize({.indent = false, .declaration = false});
  EXPECT_EQ(text, "<r k=\"&quot;q&quot;\"><t>a &amp; b &lt; c</t></r>");
  EXPECT_EQ(Document::Parse(text).Root().ChildElement("t").Text(), "a & b < c");
}

TEST(XmlDom, TextFollowsDomRules) {
  Document doc = Document::Parse(
      "<r><empty/><pair></pair><cdata><![CDATA[<x>]]></cdata><mixed>a<b/></mixed>"
      "<comment>a<!--c--></comment></r>");
  Node root = doc.Root();
  EXPECT_EQ(root.ChildElement("empty").Text(), "");
  EXPECT_EQ(root.ChildElement("pair").Text(), "");
  EXPECT_EQ(root.ChildElement("cdata").Text(), "<x>");
  // Both elements hold a second node beside the text, an element in one and a comment in the
  // other. Comments stay in the tree, so they count, and Text() refuses instead of returning just
  // the "a".
  for (const char* name : {"mixed", "comment"}) {
    EXPECT_EQ(FailureOf([&] { root.ChildElement(name).Text(); }),
              (Failure{"EDOMError", "Element does not contain a single text node"}))
        << name;
  }
}

// Children and attributes are found by qualified or by local name, never by a name that
// merely shares a part with theirs.
TEST(XmlDom, LooksUpByQualifiedOrLocalName) {
  Document doc =
      Document::Parse("<r xmlns:p=\"urn:p\"><p:item p:code=\"1\">a</p:item><plain>b</plain></r>");
  Node root = doc.Root();
  struct {
    const char* name;
    bool found;
  } cases[] = {{"p:item", true},   {"item", true},   {"q:item", false}, {"p:ite", false},
               {"p:itemx", false}, {"pitem", false}, {"plain", true},   {"x:plain", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<bool>(root.ChildElement(c.name)), c.found) << c.name;
  }
  Node item = root.ChildElement("item");
  EXPECT_TRUE(item.Attribute("p:code"));
  EXPECT_TRUE(item.Attribute("code"));
  EXPECT_FALSE(item.Attribute("q:code"));
}

// What the SOAP answer reader asks of a node: an attribute by namespace, whatever its
// prefix; the text of a whole subtree; the subtree as XML, as it stood.
TEST(XmlDom, NamespacedAttributeContentAndOuterXml) {
  Document doc = Document::Parse(
      "<r xmlns:a=\"urn:a\" xmlns:b=\"urn:a\"><v b:nil=\"1\" nil=\"2\">x<w>y &amp; z</w>"
      "<!-- c --></v></r>");
  // The attribute carries prefix b while the document also binds a to the same URI, so only a
  // comparison of URIs finds it. The plain nil="2" is in no namespace and must not be taken for
  // it.
  Node v = doc.Root().ChildElement("v");
  EXPECT_EQ(v.AttributeNs("nil", "urn:a"), "1");
  EXPECT_EQ(v.AttributeNs("nil", "urn:other"), std::nullopt);
  EXPECT_EQ(v.AttributeNs("code", "urn:a"), std::nullopt);
  // Content() joins the text of v and of w and skips the comment. OuterXml() keeps the comment,
  // and escapes the ampersand again.
  EXPECT_EQ(v.Content(), "xy & z");
  EXPECT_EQ(v.OuterXml(), "<v b:nil=\"1\" nil=\"2\">x<w>y &amp; z</w><!-- c --></v>");
}

// Whitespace-only text goes where an element has element children, whatever stands beside
// it; text that merely starts or ends with blanks stays whole.
TEST(XmlDom, DropsOnlyWhitespaceBesideElements) {
  // Writes the root's children as one string, elements as <name> and other nodes as [text], so
  // that a row can show which nodes are left and where each text begins and ends.
  auto children = [](const std::string& text) {
    Document doc = Document::Parse(text);
    std::string seen;
    for (Node n = doc.Root().FirstChild(); n; n = n.NextSibling()) {
      seen += n.Kind() == NodeKind::Element ? "<" + n.Name() + ">" : "[" + n.Text() + "]";
    }
    return seen;
  };
  // A character reference joins the text around it: &#65; with two blanks after it is the single
  // node "A  " and stays whole, while &#32; alone is still only whitespace and goes. The last two
  // rows have no element child, so nothing is dropped there.
  struct {
    std::string text;
    std::string children;
  } cases[] = {
      {"<r>\r\n  <a/>\r\n  <b/>\r\n</r>", "<a><b>"},
      {"<r>" + std::string(400, ' ') + "<a/>\t\n</r>", "<a>"},
      {"<r><a/>&#65;  <b/></r>", "<a>[A  ]<b>"},
      {"<r><a/>  &#65;<b/></r>", "<a>[  A]<b>"},
      {"<r><a/>&#32;<b/></r>", "<a><b>"},
      {"<r><e/><![CDATA[a]]>  <![CDATA[b]]></r>", "<e>[a][b]"},
      {"<r><e/> <!--c--> <?p x?> </r>", "<e>[c][x]"},
      {"<r> x <a/></r>", "[ x ]<a>"},
      {"<r>  </r>", "[  ]"},
      {"<r> <![CDATA[ ]]> </r>", "[ ][ ][ ]"},
  };
  for (const auto& c : cases) EXPECT_EQ(children(c.text), c.children) << c.text;
}

// Layout stops inside an element that holds text; escapes differ between text and
// attributes; CR LF mode also ends line feeds inside text with CR LF.
TEST(XmlDom, SerialisedLayoutAndEscapes) {
  Document doc;
  Node r = doc.CreateRoot("r");
  Node a = r.AppendElement("a");
  a.SetText("lead");
  // These two sit inside an element that already holds text, so they are written without line
  // breaks; a break there would become part of the text.
  a.AppendElement("b").AppendElement("c");
  r.AppendElement("d").AppendElement("e").SetText("x\ny");
  // A parser turns a raw tab, CR or LF in an attribute into a blank, so all three are written as
  // references. In text only CR needs one, as a raw CR would be read back as LF.
  r.AppendElement("f").SetAttribute("v", "a\"b'\t<>&\r\n");
  r.AppendElement("g").SetText("a\"b'\t<>&\r");
  const std::string attribute = "<f v=\"a&quot;b'&#9;&lt;&gt;&amp;&#13;&#10;\"/>";
  const std::string text = "<g>a\"b'\t&lt;&gt;&amp;&#13;</g>";
  // The one tree is written under four sets of options. The CR written as &#13; stays the same in
  // CR LF mode, which changes only real line feeds. Without indentation a line end follows the
  // root in CR LF mode alone.
  struct {
    SerializeOptions options;
    std::string expected;
  } cases[] = {
      {{.declaration = false},
       "<r>\n  <a>lead<b><c/></b></a>\n  <d>\n    <e>x\ny</e>\n  </d>\n  " + attribute + "\n  " +
           text + "\n</r>\n"},
      {{.crlf = true},
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<r>\r\n  <a>lead<b><c/></b></a>\r\n  "
       "<d>\r\n    <e>x\r\ny</e>\r\n  </d>\r\n  " +
           attribute + "\r\n  " + text + "\r\n</r>\r\n"},
      {{.indent = false, .declaration = false},
       "<r><a>lead<b><c/></b></a><d><e>x\ny</e></d>" + attribute + text + "</r>"},
      {{.indent = false, .declaration = false, .crlf = true},
       "<r><a>lead<b><c/></b></a><d><e>x\r\ny</e></d>" + attribute + text + "</r>\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(doc.Serialize(c.options), c.expected);
}

TEST(XmlDom, IndentationStopsGrowingAtThirtyLevels) {
  Document doc;
  Node n = doc.CreateRoot("n");
  for (int i = 0; i < 32; ++i) n = n.AppendElement("n");
  std::string text = doc.Serialize({.declaration = false});
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  ASSERT_EQ(lines.size(), 65u);
  EXPECT_EQ(lines[30], std::string(60, ' ') + "<n>");
  EXPECT_EQ(lines[32], std::string(60, ' ') + "<n/>");
  EXPECT_EQ(lines[34], std::string(60, ' ') + "</n>");
  EXPECT_EQ(lines[35], std::string(58, ' ') + "</n>");
}

// Comments, namespaces and non-ASCII attribute values keep their form, in CR LF mode too.
TEST(XmlDom, SerialisesCommentsNamespacesAndCharacterReferences) {
  // Parsing turns the CR LF inside the comment into LF, so the first output has LF there, and CR
  // LF mode puts the CR back.
  Document doc =
      Document::Parse("<r xmlns:p=\"urn:p\"><p:a v=\"\xC4\x8D\"/><!--c\r\nd--><b>t</b></r>");
  EXPECT_EQ(doc.Serialize({.declaration = false}),
            "<r xmlns:p=\"urn:p\">\n  <p:a v=\"&#x10D;\"/>\n  <!--c\nd-->\n  <b>t</b>\n</r>\n");
  EXPECT_EQ(doc.Serialize({.declaration = false, .crlf = true}),
            "<r xmlns:p=\"urn:p\">\r\n  <p:a v=\"&#x10D;\"/>\r\n  <!--c\r\nd-->\r\n  "
            "<b>t</b>\r\n</r>\r\n");
}

}  // namespace
}  // namespace eolvestra::xml
