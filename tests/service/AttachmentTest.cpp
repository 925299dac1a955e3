/*
 * Checks how a multipart answer is separated into its SOAP envelope and the attached document. The
 * fixture tests queue canned replies on a loopback server, run real service calls against it, and
 * then inspect the following request to see that no document was carried over into it. The later
 * tests feed the splitter directly, with the same answer cut in many places, and compare the text
 * handed on and the attachment with fixed expectations. The delimiter search is measured against
 * string_view::find, and the last test fixes the shape of a time stamp.
 */
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <tuple>
#include <vector>

#include "platform/soap/SoapErrors.h"
#include "service/MultipartSplitter.h"
#include "service/ServiceFixture.h"
#include "service/UParseSOAPAtt.h"

namespace eolvestra::test {
namespace {

const std::string kB = "----=_Part_1_999.111";
// In the body a delimiter is the boundary from the header with two more hyphens in front, so the
// four hyphens of kB become six here.
const std::string kD = "--" + kB;
const std::string kMultipart = "multipart/related; type=\"text/xml\"; boundary=\"" + kB + "\"";

// The envelope's own result is \"ok\"; a receive that returned this text instead of the attachment
// would show at once.
std::string ReceiveEnvelope() {
  return SoapEnvelope(
      "<ns:receiveDocumentResponse xmlns:ns=\"urn:x\"><ns:receiveDocumentReturn>"
      "ok</ns:receiveDocumentReturn></ns:receiveDocumentResponse>");
}

// Begins with the CR LF that ends the delimiter's line and ends with the blank line, so it goes
// directly between a delimiter and the part's content.
std::string PartHead(const std::string& type) {
  return "\r\nContent-Type: " + type + "\r\nContent-Transfer-Encoding: binary\r\n" +
         "Content-Id: <x>\r\n\r\n";
}

// The empty second part of a request: its headers directly followed by the closing CR LF.
bool CarriesEmptyAttachment(const std::string& request) {
  std::string body = RequestBody(request);
  std::size_t at = body.find("Content-Type: application/octet-stream\r\n");
  // A missing header leaves npos in blank, so one test below covers both failed searches.
  std::size_t blank = at == std::string::npos ? at : body.find("\r\n\r\n", at);
  if (blank == std::string::npos) return false;
  std::string rest = body.substr(blank + 4);
  // An attached octet would stand before this CR LF and break the first condition. The search from
  // 2 skips that CR LF and rejects anything after the closing delimiter's line.
  return rest.starts_with("\r\n------=_Part_") && rest.ends_with("--") &&
         rest.find("\r\n", 2) == std::string::npos;
}

// An empty attachment and a missing one differ: \"\" means the call succeeds with an empty
// document, nullopt that it must throw.
struct ReceiveCase {
  const char* name;
  Reply reply;
  std::optional<std::string> attachment;  // nullopt: the call fails
};

class ReceiveTest : public ServiceStateTest {};

TEST_F(ReceiveTest, AnswersToReceiveDocument) {
  // The length is explicit because of the zero after DOC. The literal has 17 octets, and the
  // eighteenth is its terminating zero, so the document also ends in a zero octet that must
  // survive.
  const std::string document = std::string("DOC\0\xff\x80 line\r\nnext", 18);
  std::string large(2 << 20, '\0');
  // i * 13 alone repeats every 256 octets; adding i / 509 shifts the pattern along the 2 MiB, so
  // blocks lost or swapped in transfer are unlikely to go unnoticed.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 13 + i / 509);
  // A document that is absent and one that is cut off are told apart: a closing delimiter right
  // after the envelope gives an empty document, while a part with no delimiter after it fails.
  // Status 500 fails even when the envelope is no fault and the attachment is complete.
  const std::vector<ReceiveCase> cases = {
      {"CR LF parts with headers",
       HttpReply(200, "OK", kMultipart,
                 kD + PartHead("text/xml; charset=UTF-8") + ReceiveEnvelope() + "\r\n" + kD +
                     PartHead("application/octet-stream") + document + "\r\n" + kD + "--"),
       document},
      {"large document",
       HttpReply(200, "OK", kMultipart,
                 kD + PartHead("text/xml; charset=UTF-8") + ReceiveEnvelope() + "\r\n" + kD +
                     PartHead("application/octet-stream") + large + "\r\n" + kD + "--"),
       large},
      {"plain fault",
       HttpReply(500, "Internal Server Error", "text/xml",
                 SoapEnvelope("<soapenv:Fault><faultcode>c</faultcode><faultstring>No such "
                              "document</faultstring></soapenv:Fault>")),
       std::nullopt},
      {"fewer than two delimiters",
       HttpReply(200, "OK", kMultipart, kD + PartHead("text/xml") + ReceiveEnvelope() + "\r\n"),
       std::nullopt},
      {"document without its closing delimiter",
       HttpReply(200, "OK", kMultipart,
                 kD + PartHead("text/xml") + ReceiveEnvelope() + "\r\n" + kD +
                     PartHead("application/octet-stream") + document),
       std::nullopt},
      {"closed right after the envelope",
       HttpReply(200, "OK", kMultipart,
                 kD + PartHead("text/xml") + ReceiveEnvelope() + "\r\n" + kD + "--\r\n"),
       ""},
      {"status 500 with an envelope that is no fault",
       HttpReply(500, "Internal Server Error", kMultipart,
                 kD + PartHead("text/xml") + ReceiveEnvelope() + "\r\n" + kD +
                     PartHead("application/octet-stream") + document + "\r\n" + kD + "--"),
       std::nullopt},
      {"empty attachment part",
       HttpReply(200, "OK", kMultipart,
                 kD + PartHead("text/xml") + ReceiveEnvelope() + "\r\n" + kD +
                     PartHead("application/octet-stream") + "\r\n" + kD + "--"),
       ""},
  };
  for (const ReceiveCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has a server of its own with two replies: the one under test, then a plain one for
    // the version call that shows what the next request carries.
    LoopbackServer server(LoopbackServer::InTurn({c.reply, ReturnReply("version", "v")}));
    PointAt(server);
    if (c.attachment) {
      EXPECT_EQ(SOAPReceiveDocument(5), *c.attachment);
    } else {
      EXPECT_THROW(SOAPReceiveDocument(5), Error);
    }
    // Whatever came back, the next request carries nothing of it.
    EXPECT_EQ(SOAPVersion(), u"v");
    // Must be an ASSERT, since the next line indexes the second request.
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_TRUE(CarriesEmptyAttachment(server.Requests()[1])) << server.Requests()[1];
  }
}

TEST_F(ReceiveTest, FaultKeepsItsText) {
  LoopbackServer server(LoopbackServer::Always(HttpReply(
      500, "Internal Server Error", "text/xml",
      SoapEnvelope("<soapenv:Fault><faultcode>soapenv:Server</faultcode><faultstring>No such "
                   "document</faultstring><detail><n>1</n></detail></soapenv:Fault>"))));
  PointAt(server);
  // Caught by hand, not with EXPECT_THROW, because the exception's fields are examined.
  try {
    SOAPReceiveDocument(5);
    FAIL() << "no fault raised";
  } catch (const ERemotableException& e) {
    EXPECT_STREQ(e.what(), "No such document");
    EXPECT_EQ(e.FaultCode(), "soapenv:Server");
    // The detail is kept as markup, its own element included, whereas the fault string is plain
    // text.
    EXPECT_EQ(e.FaultDetail(), "<detail><n>1</n></detail>");
  }
}

// The commit returns the envelope's text, \"done\"; the attachment that came with it must reach
// neither the result nor the next request.
TEST_F(ReceiveTest, CommitAnswerAttachmentIsDropped) {
  const std::string commit =
      kD + PartHead("text/xml") +
      SoapEnvelope(
          "<r:receiveDocumentCommitResponse xmlns:r=\"urn:x\"><r:x>done</r:x>"
          "</r:receiveDocumentCommitResponse>") +
      "\r\n" + kD + PartHead("application/octet-stream") + "SECRET" + "\r\n" + kD + "--";
  LoopbackServer server(LoopbackServer::InTurn(
      {HttpReply(200, "OK", kMultipart, commit), ReturnReply("getMyRoles", "r")}));
  PointAt(server);
  EXPECT_EQ(SOAPReceiveDocumentCommit(5, true), u"done");
  // Called only to produce a second request; its result does not matter here.
  SOAPGetMyRoles();
  ASSERT_EQ(server.Requests().size(), 2u);
  EXPECT_EQ(server.Requests()[1].find("SECRET"), std::string::npos);
  EXPECT_TRUE(CarriesEmptyAttachment(server.Requests()[1]));
}

// The first connection is closed without an answer, so the send fails after its document was set
// up. The version request that follows must go out with an empty attachment all the same.
TEST_F(ReceiveTest, FailedSendLeavesNoDocumentForTheNextRequest) {
  LoopbackServer server(
      LoopbackServer::InTurn({Reply{"", Reply::Action::Close}, ReturnReply("version", "v")}));
  PointAt(server);
  EXPECT_THROW(SOAPSendDocument("THE DOCUMENT", false), ESOAPHTTPException);
  EXPECT_EQ(SOAPVersion(), u"v");
  ASSERT_EQ(server.Requests().size(), 2u);
  EXPECT_EQ(server.Requests()[1].find("THE DOCUMENT"), std::string::npos);
  EXPECT_TRUE(CarriesEmptyAttachment(server.Requests()[1]));
}

// getMyRoles finds its text in a multipart answer, but the \"ATT\" part must not be kept: the
// later receiveDocument, answered without parts, returns an empty document.
TEST_F(ReceiveTest, OtherOperationsDoNotSplitMultipartAnswers) {
  const std::string answer = kD + PartHead("text/xml") +
                             SoapEnvelope(
                                 "<r:getMyRolesResponse xmlns:r=\"urn:x\"><r:x>roles</r:x>"
                                 "</r:getMyRolesResponse>") +
                             "\r\n" + kD + PartHead("application/octet-stream") + "ATT" + "\r\n" +
                             kD + "--";
  LoopbackServer server(LoopbackServer::InTurn(
      {HttpReply(200, "OK", kMultipart, answer), ReturnReply("receiveDocument", "x")}));
  PointAt(server);
  EXPECT_EQ(SOAPGetMyRoles(), u"roles");
  EXPECT_EQ(SOAPReceiveDocument(1), "");  // a plain answer: nothing received
}

// ---- the split on its own, on well-formed and malformed answers -------------------------

struct SplitCase {
  const char* name;
  std::string answer;
  std::string handedOn;
  std::string attachment;
};

// The answer fed in pieces that end at `cuts`, and what came out.
std::pair<std::string, std::string> SplitAt(std::string_view answer,
                                            const std::vector<std::size_t>& cuts,
                                            std::size_t passOn = MultipartSplitter::kPassOn) {
  StringSink document;
  MultipartSplitter splitter(document, MultipartSplitter::kHeldLimit, passOn);
  std::size_t at = 0;
  // Cuts must ascend and stay within the answer, as substr throws for a start beyond the end. Cuts
  // at 0 or at the end are fine and give an empty piece.
  for (std::size_t cut : cuts) {
    splitter.Write(answer.substr(at, cut - at));
    at = cut;
  }
  splitter.Write(answer.substr(at));
  // Finish has to run before document.text is read, because the splitter can still be holding
  // octets of the document.
  std::string handedOn = splitter.Finish();
  return {handedOn, document.text};
}

// Whole, cut once at every octet, and octet by octet, the document passed on at once or
// gathered first: the same split each time.
void ExpectSplit(const SplitCase& c) {
  // SplitMultipartResponse returns the attachment and rewrites its argument to the text handed on,
  // so it works on a copy.
  std::string s = c.answer;
  EXPECT_EQ(SplitMultipartResponse(s), c.attachment);
  EXPECT_EQ(s, c.handedOn);
  const std::pair<std::string, std::string> expected{c.handedOn, c.attachment};
  for (std::size_t passOn : {std::size_t{1}, std::size_t{2}, std::size_t{5},
                             MultipartSplitter::kPassOn}) {
    std::vector<std::size_t> everyOctet;
    // Includes both ends, so an empty first and an empty last piece are tried too. An answer of n
    // octets is split n + 2 times for each pass-on size, which suits short answers only.
    for (std::size_t cut = 0; cut <= c.answer.size(); ++cut) {
      EXPECT_EQ(SplitAt(c.answer, {cut}, passOn), expected)
          << "cut at " << cut << ", passed on from " << passOn;
      everyOctet.push_back(cut);
    }
    EXPECT_EQ(SplitAt(c.answer, everyOctet, passOn), expected)
        << "octet by octet, passed on from " << passOn;
  }
}

// With two delimiters or more, the text up to and including the second is handed on, followed by
// two line feeds and the delimiter again. With a mark but fewer than two delimiters, the text is
// replaced by a line feed, the delimiter, two line feeds and the delimiter; when the delimiter
// comes out empty, that leaves the three line feeds seen below.
TEST(SplitMultipartResponse, KeepsInsideItsInputOnAnyAnswer) {
  const std::string d = "------=_P";
  // Without a header end the document starts at the part's fourth octet: CR, LF, A, B, so
  // \"ABCDEF\" gives \"BCDEF\". A part that opens with the blank line itself (CR LF CR LF body) is
  // treated the same, as the search starts one octet in: its fourth octet is the second LF, hence
  // \"\\nbody\". A delimiter's line is taken to end in CR LF, so with a bare LF its last octet is
  // lost and \"------=_AB\" becomes \"------=_A\".
  const std::vector<SplitCase> cases = {
      {"no delimiter", "<Envelope/>", "<Envelope/>", ""},
      {"empty answer", "", "", ""},
      {"mark without line end", "xx------=_", "\n\n\n", ""},
      {"mark only", "------=_", "\n\n\n", ""},
      {"one delimiter", d + "\r\nE\r\n", "\n" + d + "\n\n" + d, ""},
      {"two delimiters, the second closing", d + "\r\nE\r\n" + d + "--\r\n",
       d + "\r\nE\r\n" + d + "\n\n" + d, ""},
      {"three delimiters", d + "\r\nE\r\n" + d + "\r\nH: v\r\n\r\nA\r\n" + d + "--",
       d + "\r\nE\r\n" + d + "\n\n" + d, "A"},
      {"part without header end", d + "\r\nE\r\n" + d + "\r\nABCDEF\r\n" + d,
       d + "\r\nE\r\n" + d + "\n\n" + d, "BCDEF"},  // from its fourth octet
      {"part shorter than its line end", d + "\r\nE\r\n" + d + "\r\n" + d,
       d + "\r\nE\r\n" + d + "\n\n" + d, ""},
      {"no line end after the delimiters", d + d + d, "\n\n\n", ""},
      {"delimiters at the very end", "\n" + d + "\r\n" + d + "\r\n" + d,
       "\n" + d + "\r\n" + d + "\n\n" + d, ""},
      {"header end searched from the part's second octet",
       d + "\r\nE\r\n" + d + "\r\n\r\nbody\r\n" + d, d + "\r\nE\r\n" + d + "\n\n" + d, "\nbody"},
      {"only the first header end counts",
       d + "\r\nE\r\n" + d + "\r\nH: v\r\n\r\nbody\r\n\r\nmore\r\n" + d,
       d + "\r\nE\r\n" + d + "\n\n" + d, "body\r\n\r\nmore"},
      {"the two octets before the third delimiter are cut whatever they are",
       d + "\r\nE\r\n" + d + "\r\nH: v\r\n\r\nbodyXY" + d, d + "\r\nE\r\n" + d + "\n\n" + d,
       "body"},
      {"delimiter short of its last octet, found before the mark",
       "------=!\n------=_\nH\r\n\r\nX\r\n------=", "------=!\n------=\n\n------=", "X"},
      {"bare LF line: the delimiter loses its last octet",
       "------=_AB\nE\n------=_AB\nH\r\n\r\nX\r\n------=_AB",
       "------=_AB\nE\n------=_A\n\n------=_A", "X"},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectSplit(c);
  }
}

// The delimiter search against string_view::find: texts made of the pattern's own octets,
// so that near matches, overlapping matches and matches at either end are common.
TEST(FindOctets, FindsWhatStringViewFinds) {
  // An empty pattern is found at the start position up to the text's length, 3 for \"abc\", but
  // not from 4. In \"--=--=-\" the pattern \"--=-\" matches at 0 and at 3, sharing one hyphen;
  // searched from 1, the answer is 3.
  const std::vector<std::tuple<std::string, std::string, std::size_t>> cases = {
      {"", "", 0},          {"abc", "", 3},       {"abc", "", 4},      {"abc", "abcd", 0},
      {"abc", "c", 2},      {"abc", "c", 3},      {"aaab", "aab", 0},  {"--=--=-", "--=-", 1},
      {"xx------=_P", "------=_P", 0},            {"------=_P", "------=_P", 1},
  };
  for (const auto& [text, pattern, from] : cases) {
    EXPECT_EQ(FindOctets(text, pattern, from), std::string_view(text).find(pattern, from))
        << "'" << pattern << "' in '" << text << "' from " << from;
  }
  // A fixed seed, with plain remainders instead of a distribution, gives the same texts with every
  // standard library, so a failure can be repeated.
  std::mt19937 random(7);
  const std::string octets = "-=_P\r\n";
  const auto make = [&](std::size_t size) {
    std::string out(size, '\0');
    for (char& c : out) c = octets[random() % octets.size()];
    return out;
  };
  for (int trial = 0; trial < 20000; ++trial) {
    const std::string text = make(random() % 90);
    const std::string pattern = make(1 + random() % 7);
    // Ranges from 0 to one past the text's length, so starts at the end and beyond it occur as
    // well.
    const std::size_t from = random() % (text.size() + 2);
    ASSERT_EQ(FindOctets(text, pattern, from), std::string_view(text).find(pattern, from))
        << "'" << pattern << "' in '" << text << "' from " << from;
  }
}

// A part opened after the second delimiter and never ended is a document cut off, however
// the answer arrives.
TEST(SplitMultipartResponse, FailsOnADocumentCutOff) {
  const std::string d = "------=_P";
  // Stops right after the second delimiter. What follows decides: \"--\" would close the answer
  // and give an empty document, but a single hyphen, or nothing at all, counts as cut off.
  const std::string head = d + "\r\nE\r\n" + d;
  for (const std::string& answer :
       {head + "\r\nH: v\r\n\r\nA", head + "\r\nH: v", head + "\r\n", head + "-", head,
        head + "\r\nH: v\r\n\r\nA\r\n--", head + "\r\n" + std::string(3 << 20, 'x')}) {
    // Shortened because the last answer is over 3 MiB long.
    SCOPED_TRACE(answer.substr(0, 60));
    std::string s = answer;
    EXPECT_THROW(SplitMultipartResponse(s), ESOAPDomConvertError);
    // The cuts fall inside the first delimiter, just after the second, one octet later and before
    // the last octet. For the answer that is head alone, head.size() + 1 lies past its end, so the
    // cut is limited below.
    for (std::size_t cut : {std::size_t{1}, head.size(), head.size() + 1, answer.size() - 1}) {
      EXPECT_THROW(SplitAt(answer, {std::min(cut, answer.size())}), ESOAPDomConvertError)
          << "cut at " << cut;
    }
  }
}

// Part headers are held only so long; a part without a header end in that stretch is taken
// from its fourth octet, and one whose end shows later starts afresh there.
TEST(SplitMultipartResponse, LongPartsWithoutAHeaderEnd) {
  const std::string d = "------=_P";
  const std::string head = d + "\r\nE\r\n" + d;
  const std::string handedOn = head + "\n\n" + d;
  const std::string run(3 << 20, 'x');
  // In the first case the fourth octet of the part is the second x, so the document is the run
  // less one. In the second, everything before the late header end is dropped, even octets that
  // had already been passed on.
  const std::vector<SplitCase> cases = {
      {"never ends", head + "\r\n" + run + "\r\n" + d, handedOn, run.substr(1)},
      {"ends late", head + "\r\n" + run + "\r\n\r\nlate body\r\n" + d, handedOn, "late body"},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string s = c.answer;
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes.
    EXPECT_TRUE(SplitMultipartResponse(s) == c.attachment);
    EXPECT_EQ(s, c.handedOn);
    // The largest piece is half the run. The first answer is 36 octets longer than the run, so it
    // arrives as two such pieces and a last one of 36 octets.
    for (std::size_t piece : {1000, 65536, 3 << 19}) {
      std::vector<std::size_t> cuts;
      for (std::size_t at = piece; at < c.answer.size(); at += piece) cuts.push_back(at);
      for (std::size_t passOn : {std::size_t{1}, MultipartSplitter::kPassOn}) {
        EXPECT_TRUE(SplitAt(c.answer, cuts, passOn) == std::make_pair(c.handedOn, c.attachment))
            << "pieces of " << piece << ", passed on from " << passOn;
      }
    }
  }
}

// The transfer's small pieces reach the document's destination gathered, each append but
// the last at least the pass-on size, and the octets unchanged.
TEST(SplitMultipartResponse, PassesTheDocumentOnGathered) {
  // Records the size of each append next to the text. Clear resets both, so the sizes describe
  // only the text that remains.
  struct Pieces final : AttachmentSink {
    void Append(std::string_view octets) override {
      sizes.push_back(octets.size());
      text.append(octets);
    }
    void Clear() override {
      sizes.clear();
      text.clear();
    }
    std::vector<std::size_t> sizes;
    std::string text;
  };
  const std::string d = "------=_P";
  // Two and a half times the pass-on size, enough for more than one append. The octets repeat
  // every 251, a prime, which never lines up with the pieces of 16384.
  std::string document(5 * MultipartSplitter::kPassOn / 2, '\0');
  for (std::size_t i = 0; i < document.size(); ++i) document[i] = static_cast<char>(i * 131 % 251);
  const std::string answer = d + "\r\nE\r\n" + d + "\r\nH: v\r\n\r\n" + document + "\r\n" + d + "--";
  Pieces pieces;
  MultipartSplitter splitter(pieces);
  for (std::size_t at = 0; at < answer.size(); at += 16384) {
    splitter.Write(std::string_view(answer).substr(at, 16384));
  }
  splitter.Finish();
  EXPECT_TRUE(pieces.text == document);
  // Without this, a single append of the whole document would pass, since the loop below leaves
  // out the last piece.
  EXPECT_GE(pieces.sizes.size(), 2u);
  // Written as i + 1 < size() so that an empty list does not wrap around, as size() - 1 would.
  for (std::size_t i = 0; i + 1 < pieces.sizes.size(); ++i) {
    EXPECT_GE(pieces.sizes[i], MultipartSplitter::kPassOn) << "piece " << i;
  }
}

// Eight digits, a point at index 8 and nine more digits make up the eighteen characters.
TEST(TimeStamp, HasEighteenCharacters) {
  std::string stamp = TimeStamp();
  ASSERT_EQ(stamp.size(), 18u);
  EXPECT_EQ(stamp[8], '.');
  for (std::size_t i = 0; i < stamp.size(); ++i) {
    if (i == 8) continue;
    // The cast matters because isdigit is undefined for negative values, which a plain char can
    // hold.
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(stamp[i]))) << stamp;
  }
}

}  // namespace
}  // namespace eolvestra::test
