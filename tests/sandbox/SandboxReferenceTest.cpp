// A document referred to from the body (<document href="cid:..."/>), the way clients
// generated from the WSDL's MIME binding send it.
#include <gtest/gtest.h>

#include "SandboxClient.h"

namespace eolvestra::sandbox::test {
namespace {

struct Part {
  std::string contentId;
  std::string octets;
};

// The envelope as the root part named by start, then the given parts, each framed as a
// MIME reader expects (a CR LF before every delimiter line).
Body ReferencingMultipart(const std::string& envelope, const std::vector<Part>& parts) {
  const std::string boundary = "----=_Part_0_1.2";
  std::string b = "--" + boundary +
                  "\r\nContent-Type: text/xml; charset=UTF-8\r\nContent-Id: <root>\r\n\r\n" +
                  envelope;
  for (const Part& p : parts) {
    b += "\r\n--" + boundary +
         "\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: "
         "binary\r\nContent-Id: <" +
         p.contentId + ">\r\n\r\n" + p.octets;
  }
  b += "\r\n--" + boundary + "--\r\n";
  return Body{
      "multipart/related; type=\"text/xml\"; start=\"<root>\"; boundary=\"" + boundary + "\"", b};
}

std::string WithElements(std::string envelope, const std::string& op, const std::string& xml) {
  const std::string close = "</" + op + ">";
  return envelope.insert(envelope.find(close), xml);
}

std::string Reference(const std::string& href) {
  return "<document href=\"" + href + "\" xmlns=\"\"/>";
}

const std::string kDocument = std::string("%PDF\r\n\0\r\n--\r\n", 14) + "\xff\xfe end";

class SandboxReferenceTest : public ::testing::Test {
 protected:
  Reply Send(const std::string& elements, const std::vector<Part>& parts,
             const std::string& op = "sendDocument", Params params = {}) {
    if (params.empty()) params = {{"guid", guid}, {"isArchived", "false"}};
    Body body =
        ReferencingMultipart(WithElements(RequestEnvelope(op, params), op, elements), parts);
    return sandbox.PostRaw("/EOlvestra", body.contentType, body.octets, "\"" + op + "\"");
  }
  std::string Received(const std::string& number) {
    return ReceivedAttachment(sandbox.Call("receiveDocument", {{"guid", guid}, {"docid", number}}));
  }

  Sandbox sandbox;
  std::string guid = sandbox.Login();
};

TEST_F(SandboxReferenceTest, TheReferencedPartIsTheDocumentOctetForOctet) {
  struct Case {
    const char* what;
    std::string href;
    std::vector<Part> parts;
  };
  const Case cases[] = {
      {"as generated stubs send it",
       "cid:648FEAEF47002FC10BEDDC4CB7A49075",
       {{"648FEAEF47002FC10BEDDC4CB7A49075", kDocument}}},
      {"cid URL with %-escapes", "cid:doc%201%40host", {{"doc 1@host", kDocument}}},
      {"scheme in capitals, blanks around", " CID:a@b ", {{"a@b", kDocument}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reply r = Send(Reference(c.href), c.parts);
    ASSERT_EQ(r.status, 200) << FaultText(r);
    EXPECT_EQ(Received(ResultText(r)), kDocument);
  }
  // A nil document element refers to nothing: the part beside the envelope counts.
  Reply nil = Send("<document xsi:nil=\"true\" xmlns=\"\"/>", {{"x", kDocument}});
  ASSERT_EQ(nil.status, 200) << FaultText(nil);
  EXPECT_EQ(Received(ResultText(nil)), kDocument);
}

TEST_F(SandboxReferenceTest, ReferencesThatDoNotFitAreFaults) {
  struct Case {
    const char* what;
    std::string elements;
    std::vector<Part> parts;
    std::string fault;
  };
  const std::vector<Part> one = {{"att", kDocument}};
  const Case cases[] = {
      {"no such part", Reference("cid:other"), one,
       "The document element refers to cid:other, but no MIME part beside the envelope has "
       "the Content-Id <other>"},
      {"the envelope's own part", Reference("cid:root"), one,
       "The document element refers to cid:root, but no MIME part beside the envelope has "
       "the Content-Id <root>"},
      {"no part at all",
       Reference("cid:att"),
       {},
       "The document element refers to cid:att, but no MIME part beside the envelope has "
       "the Content-Id <att>"},
      {"a stray part beside the referenced one",
       Reference("cid:att"),
       {{"att", kDocument}, {"extra", "x"}},
       "MIME part 3 is not the one the document element refers to; a request carries one "
       "document"},
      {"two references", Reference("cid:att") + Reference("cid:att"), one,
       "The document element appears twice in sendDocument"},
      {"not a cid URL", Reference("http://host/doc"), one,
       "The document element of sendDocument must refer to its MIME part with "
       "href=\"cid:...\", not 'http://host/doc'"},
      {"no href", "<document xmlns=\"\"/>", one,
       "The document element of sendDocument must refer to its MIME part with "
       "href=\"cid:...\""},
      {"broken escape", Reference("cid:a%2"), one,
       "The document element of sendDocument has a malformed cid URL 'cid:a%2'"},
      {"empty Content-Id", Reference("cid:"), one,
       "The document element of sendDocument has a malformed cid URL 'cid:'"},
      {"content beside the reference", "<document href=\"cid:att\" xmlns=\"\">AAAA</document>", one,
       "The document element of sendDocument refers to its MIME part and must be empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reply r = Send(c.elements, c.parts);
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(FaultText(r), c.fault);
  }
  EXPECT_EQ(sandbox.store().ListDocuments("C:SI12345678", false, {}).size(), 0u);
}

TEST_F(SandboxReferenceTest, OnlyAnOperationThatTakesADocumentHasTheElement) {
  Reply r = Send(Reference("cid:att"), {{"att", kDocument}}, "echo", {{"s", "x"}});
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(FaultText(r), "Unexpected element document in echo; its parameters are s");

  r = Send("<other xmlns=\"\"/>", {{"att", kDocument}});
  EXPECT_EQ(FaultText(r),
            "Unexpected element other in sendDocument; its parameters are guid, isArchived, "
            "document");
}

}  // namespace
}  // namespace eolvestra::sandbox::test
