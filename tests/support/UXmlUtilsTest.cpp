/*
 * Checks the helpers that read and write XML nodes with windows-1250 text on the caller's side,
 * while the document itself holds UTF-8. Reading covers absent, empty and non-text nodes, writing
 * covers skipped empty values, and lookups cover prefixes and letter case. Problems with node
 * content show up as messages, which a capture object collects.
 */
#include "support/UXmlUtils.h"

#include <gtest/gtest.h>

#include "common/MessageCapture.h"

namespace eolvestra {
namespace {

TEST(UXmlUtils, GetNodeTextCases) {
  xml::Document doc =
      xml::Document::Parse("<r><a></a><b/><c> x </c><d><e/></d><s>\xC4\x8D</s></r>");
  Node r = doc.Root();
  test::MessageCapture capture;
  // An absent node gives an empty result without prefix or suffix, unlike the empty element b
  // below, which still gets both.
  EXPECT_EQ(GetNodeText(FindChildNode(r, "missing"), "C:", "SI"), "");
  EXPECT_EQ(GetNodeText(FindChildNode(r, "a")), "");
  EXPECT_EQ(GetNodeText(FindChildNode(r, "b"), "<", ">"), "<>");
  EXPECT_EQ(GetNodeText(FindChildNode(r, "c")), " x ");
  EXPECT_EQ(GetNodeText(FindChildNode(r, "s")), "\xE8");  // windows-1250
  EXPECT_TRUE(capture.messages.empty());
  // An element child is not text: the result is empty, prefix and suffix are dropped, and one
  // message is shown.
  EXPECT_EQ(GetNodeText(FindChildNode(r, "d"), "p", "s"), "");
  ASSERT_EQ(capture.messages.size(), 1u);
  EXPECT_EQ(capture.messages[0], "Element does not contain a single text node");
}

TEST(UXmlUtils, WritersSkipOnlyEmptyValues) {
  xml::Document doc;
  Node r = doc.CreateRoot("r");
  AddTextChild(r, "empty", "");
  AddTextChild(r, "space", " ");
  AddTextChild(r, "name", "\xE8");
  SetNodeAttribute(r, "id", "1");
  // An empty value does not clear the attribute; "1" from the call before stays.
  SetNodeAttribute(r, "id", "");
  EXPECT_EQ(doc.Serialize({.indent = false, .declaration = false}),
            "<r id=\"1\"><space> </space><name>\xC4\x8D</name></r>");
  EXPECT_EQ(GetNodeText(FindAttributeNode(r, "id")), "1");
  EXPECT_FALSE(FindAttributeNode(r, "ID"));
}

TEST(UXmlUtils, HasNoChildElements) {
  xml::Document doc = xml::Document::Parse("<r><t>text</t><u><v/></u><w/><x><!--c--></x></r>");
  Node r = doc.Root();
  EXPECT_TRUE(HasNoChildElements(FindChildNode(r, "t")));
  EXPECT_FALSE(HasNoChildElements(FindChildNode(r, "u")));
  EXPECT_TRUE(HasNoChildElements(FindChildNode(r, "w")));
  // A comment is a child node but not an element.
  EXPECT_TRUE(HasNoChildElements(FindChildNode(r, "x")));
  EXPECT_FALSE(HasNoChildElements(r));
}

TEST(UXmlUtils, FindChildNodeMatchesExactly) {
  xml::Document doc =
      xml::Document::Parse("<r xmlns:p=\"urn:p\"><p:item>1</p:item><Item>2</Item></r>");
  Node r = doc.Root();
  EXPECT_EQ(GetNodeText(FindChildNode(r, "p:item")), "1");
  // A name without prefix matches the local name of p:item, and case counts, so Item is not taken.
  EXPECT_EQ(GetNodeText(FindChildNode(r, "item")), "1");
  EXPECT_EQ(GetNodeText(FindChildNode(r, "Item")), "2");
  EXPECT_FALSE(FindChildNode(r, "ITEM"));
  EXPECT_FALSE(FindChildNode(Node(), "item"));
}

TEST(UXmlUtils, ExtractTaxNumber) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {{"C:SI12345678", "12345678"},
               {"C:SI1234", "1234"},
               {"C:SI123456789", "12345678"},
               {"C:SI", ""},
               {"C:", ""},
               {"", ""}};
  // At most eight characters after the four-character prefix are kept: "C:SI123456789" loses its
  // final 9.
  for (const auto& c : cases) EXPECT_EQ(ExtractTaxNumber(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace eolvestra
