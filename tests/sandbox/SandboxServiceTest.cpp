// The service over HTTP with the library's own framing, checked the way the library
// reads the answers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include <regex>
#include <thread>

#include "Crypto.h"
#include "SandboxClient.h"
#include "common/TempDir.h"
#include "platform/xml/XmlDom.h"

namespace eolvestra::sandbox::test {
namespace {

std::string AllOctets() {
  std::string octets;
  for (int i = 0; i < 256; ++i) octets += char(i);
  return octets + std::string("\0\r\n--\r\n\r\n", 9);
}

class SandboxServiceTest : public ::testing::Test {
 protected:
  Sandbox sandbox;
};

TEST_F(SandboxServiceTest, LoginReturnsFreshSessionIdentifiers) {
  Reply r = sandbox.Call("login", {{"userName", "demo"}, {"password", "demo"}}, "-");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.contentType.rfind("text/xml", 0), 0u);
  std::string first = ResultText(r);
  EXPECT_EQ(first.size(), 36u);
  EXPECT_NE(first, sandbox.Login());
  EXPECT_NE(r.body.find("<loginResponse xmlns=\"" + std::string(kNs) + "\"><loginReturn>"),
            std::string::npos);
}

TEST_F(SandboxServiceTest, FaultsComeWithStatus500AndClearTexts) {
  struct Case {
    const char* what;
    std::string op;
    Params params;
    std::string fault;
  };
  const Case cases[] = {
      {"wrong password",
       "login",
       {{"userName", "demo"}, {"password", "nope"}},
       "Invalid user name or password"},
      {"unknown user",
       "login",
       {{"userName", "nobody"}, {"password", "demo"}},
       "Invalid user name or password"},
      {"empty session", "getMyRoles", {{"guid", ""}}, "Invalid session"},
      {"made-up session",
       "getDocumentList",
       {{"guid", "00000000-0000-0000-0000-000000000000"}, {"taxNumber", ""}, {"filterXML", ""}},
       "Invalid session"},
      {"no session at all", "sendDocument", {{"isArchived", "false"}}, "Invalid session"},
      {"integer not a number",
       "receiveDocument",
       {{"guid", "x"}, {"docid", "abc"}},
       "Parameter 'docid' of receiveDocument must be an integer, not 'abc'"},
      {"missing integer",
       "receiveDocument",
       {{"guid", "x"}},
       "Missing parameter 'docid' of receiveDocument"},
      {"stray parameter",
       "version",
       {{"verbose", "1"}},
       "Unexpected element {http://eolvestra.service.invalid}verbose in version; it takes none"},
      {"isUserEDIEnabled wrong password",
       "isUserEDIEnabled",
       {{"userName", "demo"}, {"password", "x"}, {"TaxId", "12345678"}},
       "Invalid user name or password"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reply r = sandbox.Call(c.op, c.params);
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(FaultText(r), c.fault);
  }
}

TEST_F(SandboxServiceTest, UnknownOperationAndWrongNamespaceAreFaults) {
  Reply r = sandbox.Call("logout", {});
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(FaultText(r), "Unknown operation {http://eolvestra.service.invalid}logout");

  std::string envelope = RequestEnvelope("version", {});
  envelope.replace(envelope.find(kNs), std::string(kNs).size(), "urn:other");
  r = sandbox.PostRaw("/EOlvestra", "text/xml", envelope);
  EXPECT_EQ(FaultText(r), "Unknown operation {urn:other}version");
}

TEST_F(SandboxServiceTest, SendAndReceiveKeepEveryOctet) {
  std::string guid = sandbox.Login();
  const std::string document = AllOctets();
  Reply sent = sandbox.Call("sendDocument", {{"guid", guid}, {"isArchived", "true"}}, document);
  ASSERT_EQ(sent.status, 200) << FaultText(sent);
  std::string number = ResultText(sent);
  EXPECT_EQ(number, "1");

  Reply received = sandbox.Call("receiveDocument", {{"guid", guid}, {"docid", number}});
  ASSERT_EQ(received.status, 200) << FaultText(received);
  EXPECT_EQ(received.contentType.rfind("multipart/related", 0), 0u);
  EXPECT_NE(received.contentType.find("boundary=\"----=_Part_"), std::string::npos);
  EXPECT_EQ(ReceivedAttachment(received), document);
  // The body refers to the attachment by its Content-Id, which is what stubs generated
  // from the WSDL's MIME binding read; for the library it is an empty result.
  EXPECT_NE(received.body.find("<receiveDocumentResponse xmlns=\"" + std::string(kNs) +
                               "\"><document href=\"cid:document-1\" xmlns=\"\"/>"
                               "</receiveDocumentResponse>"),
            std::string::npos);
  EXPECT_NE(received.body.find("\r\nContent-Id: <document-1>\r\n"), std::string::npos);
  EXPECT_EQ(ResultText(received), "");
}

TEST_F(SandboxServiceTest, EmptyAndDelimiterLikeDocumentsRoundTrip) {
  std::string guid = sandbox.Login();
  Reply empty = sandbox.Call("sendDocument", {{"guid", guid}, {"isArchived", "false"}}, "");
  EXPECT_EQ(FaultText(empty), "sendDocument carries no document: the attachment is empty");

  // Text that looks like MIME framing must not confuse either side.
  const std::string tricky = "\r\n------=_Part_x\r\nContent-Type: a\r\n\r\n--\r\n";
  std::string number =
      ResultText(sandbox.Call("sendDocument", {{"guid", guid}, {"isArchived", "0"}}, tricky));
  Reply received = sandbox.Call("receiveDocument", {{"guid", guid}, {"docid", number}});
  EXPECT_EQ(ReceivedAttachment(received), tricky);
}

TEST_F(SandboxServiceTest, ListsBeforeAndAfterCommit) {
  std::string guid = sandbox.Login();
  auto list = [&](const char* op) {
    return ResultText(
        sandbox.Call(op, {{"guid", guid}, {"taxNumber", "12345678"}, {"filterXML", ""}}));
  };
  EXPECT_EQ(list("getDocumentListUnaccepted"),
            "<documents eLocation=\"C:SI12345678\" count=\"0\"></documents>");
  std::string number = ResultText(sandbox.Call(
      "sendDocument", {{"guid", guid}, {"isArchived", "false"}}, "<Invoice><n>1</n></Invoice>"));

  std::string before = list("getDocumentListUnaccepted");
  EXPECT_NE(before.find("count=\"1\""), std::string::npos) << before;
  EXPECT_NE(before.find("<document id=\"" + number +
                        "\" sender=\"C:SI12345678\" recipient=\"C:SI12345678\" "
                        "docType=\"Invoice\" docFormat=\"XML\" size=\"27\""),
            std::string::npos)
      << before;
  EXPECT_NE(before.find("accepted=\"false\""), std::string::npos);

  Reply commit = sandbox.Call("receiveDocumentCommit",
                              {{"guid", guid}, {"docid", number}, {"isArchived", "true"}});
  EXPECT_EQ(ResultText(commit), "OK");
  EXPECT_NE(list("getDocumentListUnaccepted").find("count=\"0\""), std::string::npos);
  std::string all = list("getDocumentList");
  EXPECT_NE(all.find("count=\"1\""), std::string::npos) << all;
  EXPECT_NE(all.find("accepted=\"true\""), std::string::npos) << all;
}

TEST_F(SandboxServiceTest, ListsAreLimitedToOwnCompanyAndFiltered) {
  std::string guid = sandbox.Login();
  Reply other = sandbox.Call("getDocumentList",
                             {{"guid", guid}, {"taxNumber", "SI87654321"}, {"filterXML", ""}});
  EXPECT_EQ(FaultText(other), "No access to the documents of C:SI87654321");
  sandbox.Call("sendDocument", {{"guid", guid}, {"isArchived", "false"}}, "%PDF-1.4 body");
  sandbox.Call("sendDocument", {{"guid", guid}, {"isArchived", "false"}}, "<Invoice/>");
  auto filtered = [&](const std::string& filter) {
    Reply r =
        sandbox.Call("getDocumentList", {{"guid", guid}, {"taxNumber", ""}, {"filterXML", filter}});
    return r.status == 200 ? ResultText(r) : "fault: " + FaultText(r);
  };
  EXPECT_NE(filtered("<filter><docFormat>pdf</docFormat></filter>").find("count=\"1\""),
            std::string::npos);
  EXPECT_NE(filtered("<filter><dateFrom>2000-01-01</dateFrom></filter>").find("count=\"2\""),
            std::string::npos);
  EXPECT_NE(filtered("<filter><dateTo>2000-01-01</dateTo></filter>").find("count=\"0\""),
            std::string::npos);
  EXPECT_EQ(filtered("<filter><colour>red</colour></filter>"),
            "fault: Unknown element 'colour' in filterXML; known are docType, docFormat, "
            "dateFrom and dateTo");
  EXPECT_EQ(filtered("<filter><dateFrom>yesterday</dateFrom></filter>"),
            "fault: filterXML dateFrom must be a date written YYYY-MM-DD, not 'yesterday'");
  EXPECT_EQ(filtered("<filter>").rfind("fault: filterXML is not well-formed XML: ", 0), 0u);
}

TEST_F(SandboxServiceTest, PackGoesToTheRecipientItsEnvelopeNames) {
  std::string demo = sandbox.Login();
  std::string partner = sandbox.Login("partner", "partner");
  const std::string envelope =
      "<envelope><header><to><e_location>C:SI87654321</e_location></to></header>"
      "<document><file_name>a.pdf</file_name></document></envelope>";
  const std::string pack = StoredZip({{"envelope.xml", envelope}, {"a.pdf", "%PDF-1.4"}});
  std::string number =
      ResultText(sandbox.Call("sendDocument", {{"guid", demo}, {"isArchived", "0"}}, pack));

  std::string inbox = ResultText(sandbox.Call(
      "getDocumentListUnaccepted", {{"guid", partner}, {"taxNumber", ""}, {"filterXML", ""}}));
  EXPECT_NE(inbox.find("<document id=\"" + number +
                       "\" sender=\"C:SI12345678\" recipient=\"C:SI87654321\" docType=\"Pack\" "
                       "docFormat=\"ZIP\""),
            std::string::npos)
      << inbox;
  EXPECT_EQ(
      ReceivedAttachment(sandbox.Call("receiveDocument", {{"guid", partner}, {"docid", number}})),
      pack);
  // The sender may read what it sent but only the recipient confirms it.
  EXPECT_EQ(FaultText(sandbox.Call("receiveDocumentCommit",
                                   {{"guid", demo}, {"docid", number}, {"isArchived", "0"}})),
            "Only the recipient can confirm document " + number);
  EXPECT_EQ(ResultText(sandbox.Call("receiveDocumentCommit",
                                    {{"guid", partner}, {"docid", number}, {"isArchived", "0"}})),
            "OK");
}

TEST_F(SandboxServiceTest, PackRecipientsOfEveryEnvelopeLayout) {
  std::string demo = sandbox.Login();
  struct Case {
    const char* what;
    std::string envelope;
    std::string outcome;  // recipient e-location, or the fault text
  };
  const Case cases[] = {
      {"Halcom",
       "<envelope><send_data><recipient_id><tax_id>87654321</tax_id></recipient_id>"
       "</send_data></envelope>",
       "C:SI87654321"},
      {"Icl",
       "<package><envelope><receiver><receiver_identifier>11223344</receiver_identifier>"
       "</receiver></envelope></package>",
       "C:SI11223344"},
      {"no recipient", "<envelope><header><id>1</id></header></envelope>",
       "fault: The pack's envelope.xml names no recipient"},
      {"bad recipient",
       "<envelope><header><to><e_location>nowhere</e_location></to></header>"
       "</envelope>",
       "fault: The pack's envelope.xml names an invalid recipient e-location 'nowhere'"},
      {"malformed", "<envelope><header>", "fault: envelope.xml of the pack is not well-formed: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reply r = sandbox.Call("sendDocument", {{"guid", demo}, {"isArchived", "0"}},
                           StoredZip({{"ENVELOPE.XML", c.envelope}}));
    if (c.outcome.starts_with("fault: ")) {
      EXPECT_EQ(FaultText(r).rfind(c.outcome.substr(7), 0), 0u) << FaultText(r);
      continue;
    }
    ASSERT_EQ(r.status, 200) << FaultText(r);
    std::optional<DocumentInfo> info = sandbox.store().FindDocument(std::stoll(ResultText(r)));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->recipient, c.outcome);
  }
}

TEST_F(SandboxServiceTest, ForeignDocumentsAreNotFound) {
  std::string demo = sandbox.Login();
  std::string number =
      ResultText(sandbox.Call("sendDocument", {{"guid", demo}, {"isArchived", "0"}}, "<Invoice/>"));
  std::string partner = sandbox.Login("partner", "partner");
  EXPECT_EQ(FaultText(sandbox.Call("receiveDocument", {{"guid", partner}, {"docid", number}})),
            "Document " + number + " not found");
  EXPECT_EQ(FaultText(sandbox.Call("receiveDocumentCommit",
                                   {{"guid", partner}, {"docid", number}, {"isArchived", "0"}})),
            "Document " + number + " not found");
  EXPECT_EQ(FaultText(sandbox.Call("receiveDocument", {{"guid", demo}, {"docid", "999"}})),
            "Document 999 not found");
}

TEST_F(SandboxServiceTest, ChangePasswordTakesEffect) {
  std::string guid = sandbox.Login();
  Reply wrong = sandbox.Call("changePassword",
                             {{"guid", guid}, {"oldPassword", "x"}, {"newPassword", "new"}});
  EXPECT_EQ(FaultText(wrong), "The old password is wrong");
  Reply empty = sandbox.Call("changePassword",
                             {{"guid", guid}, {"oldPassword", "demo"}, {"newPassword", ""}});
  EXPECT_EQ(FaultText(empty), "The new password must not be empty");
  Reply ok = sandbox.Call("changePassword",
                          {{"guid", guid}, {"oldPassword", "demo"}, {"newPassword", "n3w"}});
  EXPECT_EQ(ResultText(ok), "OK");
  EXPECT_THROW(sandbox.Login("demo", "demo"), std::runtime_error);
  EXPECT_NO_THROW(sandbox.Login("demo", "n3w"));
}

TEST_F(SandboxServiceTest, LookupsOverDemoData) {
  std::string guid = sandbox.Login();
  struct Case {
    std::string op;
    Params params;
    std::string result;  // exact, or "fault: ..."
  };
  const Case cases[] = {
      {"version", {}, "eolvestra-sandbox test"},
      {"echo", {{"s", " a&b <c> \r\n"}}, " a&b <c> \r\n"},
      {"getMyRolesByApp",
       {{"guid", guid}, {"applicationName", "eArhiv"}},
       "<roles user=\"demo\"><role application=\"eArhiv\" name=\"reader\"/></roles>"},
      {"getMyRolesByApp",
       {{"guid", guid}, {"applicationName", "none"}},
       "<roles user=\"demo\"></roles>"},
      {"findELocations",
       {{"guid", guid}, {"filter", "koper"}},
       "<eLocations count=\"1\"><eLocation id=\"C:SI11223344\" taxNumber=\"11223344\" "
       "name=\"Trgovina Primer d.o.o.\" ediEnabled=\"false\"/></eLocations>"},
      {"findELocations",
       {{"guid", guid}, {"filter", "%"}},
       "<eLocations count=\"0\"></eLocations>"},
      {"getPhysicalAddress",
       {{"guid", guid}, {"eLocation", "SI87654321"}},
       "<physical-address><name>Partner d.o.o.</name><address>Glavni trg 5</address>"
       "<po_code>2000</po_code><po>Maribor</po><country>SI</country></physical-address>"},
      {"getELocationByELocationId",
       {{"guid", guid}, {"eLocationId", "C:SI99999999"}},
       "fault: Unknown e-location C:SI99999999"},
      {"getELocationByELocationId",
       {{"guid", guid}, {"eLocationId", "x y"}},
       "fault: Invalid e-location 'x y'"},
      {"isUserEDIEnabled",
       {{"userName", "demo"}, {"password", "demo"}, {"TaxId", "12345678"}},
       "1"},
      {"isUserEDIEnabled",
       {{"userName", "demo"}, {"password", "demo"}, {"TaxId", "87654321"}},
       "0"},
      {"isCompanyEDIEnabled", {{"guid", guid}, {"taxId", "C:SI87654321"}}, "true"},
      {"isCompanyEDIEnabled", {{"guid", guid}, {"taxId", "11223344"}}, "false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    Reply r = sandbox.Call(c.op, c.params);
    EXPECT_EQ(r.status == 200 ? ResultText(r) : "fault: " + FaultText(r), c.result);
  }
  std::string id = ResultText(
      sandbox.Call("getELocationByELocationId", {{"guid", guid}, {"eLocationId", "12345678"}}));
  EXPECT_EQ(
      id.rfind("<eLocation id=\"C:SI12345678\" taxNumber=\"12345678\" name=\"Demo d.o.o.\"", 0), 0u)
      << id;
}

TEST_F(SandboxServiceTest, RecognisesAndTransformsDocuments) {
  std::string guid = sandbox.Login();
  const std::string pack = StoredZip({{"envelope.xml", "<envelope><header/></envelope>"}});
  struct Case {
    std::string octets;
    std::string kind;  // "type/format" or "fault: ..."
  };
  const Case cases[] = {
      {"<?xml version=\"1.0\"?>\n<Invoice xmlns=\"urn:x\"/>", "Invoice/XML"},
      {"%PDF-1.7\n...", "Document/PDF"},
      {pack, "Pack/ZIP"},
      {StoredZip({{"a.txt", "a"}}), "Archive/ZIP"},
      {"plain text",
       "fault: The document's type and format are not recognised (known: packs and "
       "other zip archives, XML, PDF)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    std::string b64 = Base64Encode(c.octets);
    Reply r = sandbox.Call("getDocumentTypeAndFormat", {{"guid", guid}, {"docB64Encoded", b64}});
    if (c.kind.starts_with("fault: ")) {
      EXPECT_EQ("fault: " + FaultText(r), c.kind);
      continue;
    }
    std::string type = c.kind.substr(0, c.kind.find('/'));
    std::string format = c.kind.substr(c.kind.find('/') + 1);
    EXPECT_EQ(ResultText(r), "<documentTypeAndFormat><docType>" + type + "</docType><docFormat>" +
                                 format + "</docFormat></documentTypeAndFormat>");
    Reply same = sandbox.Call("transformDocument",
                              {{"guid", guid}, {"docB64Encoded", b64}, {"docFormatOut", format}});
    EXPECT_EQ(ResultText(same), b64);
  }
  std::string xml = Base64Encode("<Invoice/>");
  EXPECT_EQ(
      FaultText(sandbox.Call("transformDocument",
                             {{"guid", guid}, {"docB64Encoded", xml}, {"docFormatOut", "PDF"}})),
      "Transforming XML to PDF is not supported");
  EXPECT_EQ(FaultText(sandbox.Call("transformDocumentByType", {{"guid", guid},
                                                               {"docB64Encoded", xml},
                                                               {"docType", "Invoice"},
                                                               {"docFormatIn", "XML"},
                                                               {"docFormatOut", "PDF"}})),
            "Transforming Invoice from XML to PDF is not supported");
  EXPECT_EQ(ResultText(sandbox.Call("transformDocumentByType", {{"guid", guid},
                                                                {"docB64Encoded", xml},
                                                                {"docType", "Invoice"},
                                                                {"docFormatIn", "xml"},
                                                                {"docFormatOut", "XML"}})),
            xml);
  EXPECT_EQ(FaultText(sandbox.Call("getDocumentTypeAndFormat",
                                   {{"guid", guid}, {"docB64Encoded", "not*base64"}})),
            "docB64Encoded is not valid base64");
}

TEST_F(SandboxServiceTest, MalformedRequestsAreAnsweredWithFaults) {
  const std::string envelope = RequestEnvelope("version", {});
  Body good = LibraryMultipart(envelope, "");
  struct Case {
    const char* what;
    std::string contentType;
    std::string body;
    std::string fault;
  };
  std::string noClose = good.octets.substr(0, good.octets.rfind("\r\n--"));
  std::string badHeader = good.octets;
  badHeader.replace(badHeader.find("Content-Transfer-Encoding:"), 26, "Content-Transfer-Encoding");
  const Case cases[] = {
      {"no boundary parameter", "multipart/related; type=\"text/xml\"", good.octets,
       "multipart/related request without a boundary parameter"},
      {"boundary not in body", "multipart/related; boundary=\"other\"", good.octets,
       "The multipart body has no delimiter line for its boundary \"other\""},
      {"no closing delimiter", good.contentType, noClose,
       "MIME part 2 is not followed by a delimiter line; the closing "
       "\"------=_Part_20261222.153045123--\" is missing"},
      {"header line without colon", good.contentType, badHeader,
       "MIME part 1 has a malformed header line"},
      {"start names no part",
       "multipart/related; start=\"<nothing>\"; boundary=\"----=_Part_20261222.153045123\"",
       good.octets, "No MIME part has the Content-Id named by the start parameter (<nothing>)"},
      {"unterminated quote", "multipart/related; boundary=\"abc", good.octets,
       "Unterminated quoted value in Content-Type"},
      {"other content type", "application/json", "{}",
       "Unsupported Content-Type 'application/json'; expected text/xml or multipart/related"},
      {"SOAP 1.2", "application/soap+xml", envelope,
       "SOAP 1.2 is not supported; send SOAP 1.1 as text/xml or multipart/related"},
      {"not XML", "text/xml", "hello", ""},
      {"empty body", "text/xml", "", ""},
      {"not an envelope", "text/xml", "<version xmlns=\"urn:x\"/>",
       "Expected a SOAP 1.1 Envelope, found {urn:x}version"},
      {"no body", "text/xml", "<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"/>",
       "The SOAP envelope has no Body"},
      {"empty body element", "text/xml",
       "<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body/></e:Envelope>",
       "The SOAP Body holds no operation element"},
      {"entity declaration", "text/xml",
       "<!DOCTYPE e [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><e/>", ""},
  };
  Sandbox& s = sandbox;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reply r = s.PostRaw("/EOlvestra", c.contentType, c.body);
    EXPECT_EQ(r.status, 500);
    std::string text = FaultText(r);
    if (c.fault.empty()) {
      EXPECT_TRUE(std::regex_match(
          text, std::regex(R"(The SOAP envelope is not well-formed XML( \(line [0-9]+\))?)")))
          << text;
    } else {
      EXPECT_EQ(text, c.fault);
    }
  }
  // Without any Content-Type, and a request line that is not HTTP at all.
  std::string answer = s.Raw(
      "POST /EOlvestra HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
      "Content-Length: " +
      std::to_string(envelope.size()) + "\r\n\r\n" + envelope);
  EXPECT_EQ(answer.rfind("HTTP/1.1 500", 0), 0u) << answer;
  EXPECT_NE(answer.find("<faultstring>The request has no Content-Type; expected text/xml or "
                        "multipart/related</faultstring>"),
            std::string::npos)
      << answer;
  answer = s.Raw(std::string("\x16\x03\x01\0garbage\r\n\r\n", 14));
  EXPECT_EQ(answer.rfind("HTTP/1.1 400", 0), 0u) << answer;
  EXPECT_NE(answer.find("<faultstring>HTTP error 400</faultstring>"), std::string::npos) << answer;
  // And the service is still there.
  EXPECT_EQ(ResultText(s.Call("version", {})), "eolvestra-sandbox test");
}

TEST_F(SandboxServiceTest, AcceptsPlainXmlAndStandardMultipartVariants) {
  const std::string envelope = RequestEnvelope("echo", {{"s", "hi"}});
  Reply plain = sandbox.PostRaw("/EOlvestra", "text/xml; charset=utf-8", envelope, "\"echo\"");
  EXPECT_EQ(ResultText(plain), "hi");
  // Envelope second and chosen by start, base64 attachment, CRLF before every delimiter.
  std::string body =
      "preamble\r\n--b\r\nContent-Id: <doc>\r\nContent-Transfer-Encoding: base64\r\n\r\n"
      "AAEC\r\n--b\r\nContent-Type: text/xml\r\nContent-Id: <env>\r\n\r\n" +
      envelope + "\r\n--b--\r\nepilogue";
  Reply multi = sandbox.PostRaw(
      "/EOlvestra", "Multipart/Related; boundary=b; start=\"<env>\"; type=\"text/xml\"", body);
  EXPECT_EQ(ResultText(multi), "hi");
  EXPECT_EQ(FaultText(sandbox.PostRaw("/EOlvestra", "text/xml", envelope, "\"login\"")),
            "SOAPAction 'login' does not match the operation 'echo'");
}

TEST_F(SandboxServiceTest, EveryOperationOfTheContractIsServed) {
  std::string guid = sandbox.Login();
  for (const Operation& op : Operations()) {
    SCOPED_TRACE(std::string(op.name));
    Params params;
    for (const Parameter& p : op.parameters) {
      params.emplace_back(std::string(p.name), p.name == "guid"               ? guid
                                               : p.type == ValueType::Integer ? "1"
                                               : p.type == ValueType::Boolean ? "false"
                                                                              : "");
    }
    Reply r = sandbox.Call(op.name, params, op.name == "sendDocument" ? "x" : "");
    std::string text = r.status == 200 ? ResultText(r) : FaultText(r);
    EXPECT_EQ(text.find("not implemented"), std::string::npos) << text;
    EXPECT_EQ(text.find("Invalid session"), std::string::npos) << text;
    EXPECT_TRUE(r.status == 200 || r.status == 500) << r.status;
    // A well-formed answer or fault, not one the helpers cannot read.
    EXPECT_FALSE(text.starts_with("<no") || text.starts_with("<fault:")) << text;
  }
}

TEST_F(SandboxServiceTest, UnknownPathsAreFaultsToo) {
  Reply r = sandbox.PostRaw("/nowhere", "text/xml", RequestEnvelope("version", {}));
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(FaultText(r), "No service at /nowhere");
}

TEST_F(SandboxServiceTest, WsdlIsWellFormedAndNamesTheWholeContract) {
  Reply r = sandbox.Get("/quveolvestra/services/EOlvestra/wsdl/EOlvestra.wsdl");
  ASSERT_EQ(r.status, 200);
  xml::Document doc = xml::Document::Parse(r.body);
  xml::Node root = doc.Root();
  EXPECT_EQ(root.LocalName(), "definitions");
  EXPECT_EQ(root.Attribute("targetNamespace").Text(), kNs);

  std::vector<std::string> operations;
  xml::Node portType = root.ChildElement("portType");
  for (xml::Node n = portType.FirstChild(); n; n = n.NextSibling()) {
    operations.push_back(n.Attribute("name").Text());
  }
  const std::vector<std::string> expected = {"transformDocument",
                                             "sendDocument",
                                             "changePassword",
                                             "isUserEDIEnabled",
                                             "getDocumentListUnaccepted",
                                             "getELocationByELocationId",
                                             "getMyRolesByApp",
                                             "version",
                                             "receiveDocument",
                                             "echo",
                                             "getDocumentTypeAndFormat",
                                             "getDocumentList",
                                             "findELocations",
                                             "transformDocumentByType",
                                             "receiveDocumentCommit",
                                             "getMyRoles",
                                             "isCompanyEDIEnabled",
                                             "login",
                                             "getPhysicalAddress"};
  EXPECT_EQ(operations, expected);

  xml::Node service = root.ChildElement("service");
  EXPECT_EQ(service.Attribute("name").Text(), "EOlvestraService");
  xml::Node port = service.ChildElement("port");
  EXPECT_EQ(port.Attribute("name").Text(), "EOlvestra");
  EXPECT_EQ(
      port.ChildElement("address").Attribute("location").Text(),
      "http://127.0.0.1:" + std::to_string(sandbox.port()) + "/quveolvestra/services/EOlvestra");
  EXPECT_EQ(root.ChildElement("binding").ChildElement("binding").Attribute("style").Text(),
            "document");
  // Exact element names, letter case included.
  for (const char* fragment :
       {"<xsd:element name=\"TaxId\" type=\"xsd:string\"",
        "<xsd:element name=\"taxId\" type=\"xsd:string\"",
        "<xsd:element name=\"docid\" type=\"xsd:int\"", "<xsd:element name=\"filterXML\"",
        "<xsd:element name=\"isUserEDIEnabledReturn\" type=\"xsd:int\"",
        "<xsd:element name=\"loginReturn\" type=\"xsd:string\""}) {
    EXPECT_NE(r.body.find(fragment), std::string::npos) << fragment;
  }
}

TEST_F(SandboxServiceTest, ParallelClientsKeepTheirDocumentsApart) {
  constexpr int kThreads = 8;
  std::vector<std::thread> threads;
  std::vector<std::string> outcome(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      try {
        std::string guid = sandbox.Login(t % 2 ? "demo" : "partner", t % 2 ? "demo" : "partner");
        std::string document(size_t(1000 + t), char(t));
        for (int round = 0; round < 5; ++round) {
          std::string number = ResultText(
              sandbox.Call("sendDocument", {{"guid", guid}, {"isArchived", "0"}}, document));
          Reply r = sandbox.Call("receiveDocument", {{"guid", guid}, {"docid", number}});
          if (ReceivedAttachment(r) != document) outcome[size_t(t)] += "mismatch " + number + ";";
        }
      } catch (const std::exception& e) {
        outcome[size_t(t)] = e.what();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(outcome[size_t(t)], "") << "thread " << t;
  std::string guid = sandbox.Login();
  std::string list = ResultText(sandbox.Call(
      "getDocumentListUnaccepted", {{"guid", guid}, {"taxNumber", ""}, {"filterXML", ""}}));
  EXPECT_NE(list.find("count=\"20\""), std::string::npos) << list;
}

TEST(SandboxStoreTest, FileDatabaseKeepsDocumentsAndHidesSecrets) {
  eolvestra::test::TempDir dir;
  const std::string path = (dir / "sandbox.db").string();
  std::string guid, number;
  {
    Sandbox first(path);
    first.store().PutUser("ana", "Distinctive-Pa55word", "C:SI12345678", true);
    guid = first.Login("ana", "Distinctive-Pa55word");
    number = ResultText(first.Call("sendDocument", {{"guid", guid}, {"isArchived", "0"}},
                                   std::string("\0\1secret-doc", 12)));
  }
  // Owner-only, journals too: the database holds every user's documents.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    SCOPED_TRACE(entry.path().string());
    struct stat info {};
    ASSERT_EQ(::stat(entry.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
  Sandbox second(path);
  Reply r = second.Call("receiveDocument", {{"guid", guid}, {"docid", number}});
  EXPECT_EQ(ReceivedAttachment(r), std::string("\0\1secret-doc", 12));
  std::string file = eolvestra::test::ReadFile(path);
  EXPECT_EQ(file.find(guid), std::string::npos);
  EXPECT_EQ(file.find("Distinctive-Pa55word"), std::string::npos);
}

}  // namespace
}  // namespace eolvestra::sandbox::test
