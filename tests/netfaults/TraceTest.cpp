// The trace of the exchanges: what goes out and comes back, with secrets and attachments
// kept out unless asked for.
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/TempDir.h"
#include "eOlvestraSOAP/eOlvestraSOAP.hpp"
#include "service/ServiceFixture.h"

namespace eolvestra::test {
namespace {

using testing::HasSubstr;
using testing::Not;

// Texts that occur nowhere else in the exchange, so finding one in a trace means that the value
// itself got through.
const std::string kPassword = "Marker-Pass-7Q";
const std::string kNewPassword = "Marker-New-9Z";
const std::string kGuid = "GUID-MARKER-5521";
const std::string kAttachment = "ATTACHMENT-OCTETS-3";

// One call of the trace handler, with its text copied.
struct Record {
  int kind;
  std::string text;
};

// Collects the trace through a handler while each test runs.
class TraceTest : public ServiceStateTest {
 protected:
  void SetUp() override {
    ServiceStateTest::SetUp();
    // The handler gets the address of `records_` as its context, so the fixture must not go away
    // while it is set.
    eolv_SetTraceHandler(&TraceTest::Collect, &records_);
  }
  // Takes the handler away before the fixture and its records are destroyed, and resets the
  // options, which would otherwise carry over into the next test.
  void TearDown() override {
    eolv_SetTraceHandler(nullptr, nullptr);
    eolv_SetTraceOptions(0);
    ServiceStateTest::TearDown();
  }
  // Static, so that it can be passed as a plain function pointer; the records come in through
  // `context`. The text is taken by its length and not up to a terminating null.
  static void Collect(std::int32_t kind, const char* text, std::size_t length, void* context) {
    static_cast<std::vector<Record>*>(context)->push_back({kind, std::string(text, length)});
  }

  // Every call that carries a secret, against a server that answers each with the marker
  // session identifier and a received document.
  void CallEverySecret() {
    const std::string b = "----=_Part_1_1.1";
    // One reply serves all calls: its return value is the marker identifier, which login then
    // hands back as the session, and its second part is the document.
    const Reply withDocument =
        HttpReply(200, "OK", "multipart/related; boundary=\"" + b + "\"",
                  "--" + b + "\r\nContent-Type: text/xml\r\n\r\n" +
                      SoapEnvelope("<r><return>" + kGuid + "</return></r>") + "\r\n--" + b +
                      "\r\nContent-Type: application/octet-stream\r\n\r\n" + kAttachment +
                      "\r\n--" + b + "--");
    LoopbackServer server(LoopbackServer::Always(withDocument));
    PointAt(server);
    eOlvestraSOAP::Function f;
    EXPECT_EQ(f.login("ana", kPassword), kGuid);
    f.changePassword(kPassword, kNewPassword);
    // The marker is no number, so this call throws when its answer is converted. The exchange has
    // taken place by then and still counts in the trace.
    EXPECT_THROW(f.isUserEDIEnabled("ana", kPassword, "123"), eOlvestraSOAP::Error);
    f.checkGUID(kGuid);
    f.sendDocument(kAttachment, "0");
    f.getMyRoles();
    // The document of this one goes to its file as it arrives.
    TempDir dir;
    f.receiveDocumentFN(7, (dir / "received.bin").string());
  }

  std::string All() const {
    std::string all;
    for (const Record& r : records_) all += r.text;
    return all;
  }

  std::vector<Record> records_;
};

TEST_F(TraceTest, ShowsEachRequestAndAnswerWithoutSecretsOrAttachments) {
  CallEverySecret();
  std::size_t requests = 0, answers = 0;
  for (const Record& r : records_) {
    // Records of other kinds are passed over here, but their text is still searched for secrets
    // below.
    if (r.kind == EOLV_TRACE_REQUEST) {
      ++requests;
      EXPECT_THAT(r.text, testing::StartsWith("POST /"));
      EXPECT_THAT(r.text, HasSubstr("SOAPAction: \""));
      EXPECT_THAT(r.text, HasSubstr("<SOAP-ENV:Envelope"));
    } else if (r.kind == EOLV_TRACE_ANSWER) {
      ++answers;
      EXPECT_THAT(r.text, testing::StartsWith("HTTP/1.1 200 OK\r\n"));
    }
  }
  // CallEverySecret makes seven calls, the throwing one included, and each is one request and one
  // answer.
  EXPECT_EQ(requests, 7u);
  EXPECT_EQ(answers, 7u);
  const std::string all = All();
  for (const std::string& secret : {kPassword, kNewPassword, kGuid, kAttachment}) {
    EXPECT_THAT(all, Not(HasSubstr(secret)));
  }
  // Eight asterisks stand for 14 characters here and for 13 in the new password, so the mask does
  // not give away the length.
  EXPECT_THAT(all, HasSubstr("<password>********</password>"));
  EXPECT_THAT(all, HasSubstr("<newPassword>********</newPassword>"));
  EXPECT_THAT(all, HasSubstr("<guid>********</guid>"));
  // The attachment is 19 octets long, which gives "[attachment: 19 octets]". The next check looks
  // for "[19 octets]", a separate notice that this one does not contain.
  EXPECT_THAT(all, HasSubstr("[attachment: " + std::to_string(kAttachment.size()) + " octets]"));
  EXPECT_THAT(all, HasSubstr("[" + std::to_string(kAttachment.size()) + " octets]"));
  EXPECT_THAT(all, HasSubstr("its document of " + std::to_string(kAttachment.size()) +
                             " octets went on as it came]"));
}

// A document received into a file goes on as it arrives and is never held whole; the trace
// shows its length all the same, and its octets when asked for, as for any other answer.
TEST_F(TraceTest, AReceivedDocumentShowsByItsLengthOrItsOctets) {
  const std::string b = "----=_Part_2_2.2";
  // The line break inside the document is not followed by a delimiter, so it belongs to the
  // contents. The length is 19 + 2 + 3000 = 3021 octets.
  const std::string document = kAttachment + "\r\n" + std::string(3000, 'd');
  LoopbackServer server(LoopbackServer::Always(
      HttpReply(200, "OK", "multipart/related; boundary=\"" + b + "\"",
                "--" + b + "\r\nContent-Type: text/xml\r\n\r\n" +
                    SoapEnvelope("<r><return>ok</return></r>") + "\r\n--" + b +
                    "\r\nContent-Type: application/octet-stream\r\n\r\n" + document + "\r\n--" +
                    b + "--")));
  PointAt(server);
  for (const bool octets : {false, true}) {
    SCOPED_TRACE(octets ? "octets" : "length");
    ASSERT_EQ(eolv_SetTraceOptions(octets ? EOLV_TRACE_SHOW_ATTACHMENTS : 0), EOLV_S_OK);
    // Drops the records of the pass before, so `answer` can only come from the call below.
    records_.clear();
    TempDir dir;
    eOlvestraSOAP::Function().receiveDocumentFN(7, (dir / "received.bin").string());
    std::string answer;
    for (const Record& r : records_) {
      if (r.kind == EOLV_TRACE_ANSWER) answer = r.text;
    }
    if (octets) {
      EXPECT_THAT(answer, HasSubstr("Content-Type: application/octet-stream\r\n\r\n" + document +
                                    "\r\n--" + b + "--"));
    } else {
      EXPECT_THAT(answer, HasSubstr("its document of " + std::to_string(document.size()) +
                                    " octets went on as it came]"));
      // The document starts with the marker, so even a trace of its first octets would be noticed.
      EXPECT_THAT(answer, Not(HasSubstr(kAttachment)));
    }
  }
}

TEST_F(TraceTest, ShowsSecretsAndAttachmentsWhenAskedFor) {
  ASSERT_EQ(eolv_SetTraceOptions(EOLV_TRACE_SHOW_SECRETS | EOLV_TRACE_SHOW_ATTACHMENTS), EOLV_S_OK);
  CallEverySecret();
  const std::string all = All();
  for (const std::string& secret : {kPassword, kNewPassword, kGuid, kAttachment}) {
    EXPECT_THAT(all, HasSubstr(secret));
  }
  // A bit outside the known options is refused.
  EXPECT_EQ(eolv_SetTraceOptions(4), EOLV_E_INVALIDARG);
}

TEST_F(TraceTest, FileGetsTheSameTraceLineByLine) {
  // Without the handler the file is the only place the trace goes.
  eolv_SetTraceHandler(nullptr, nullptr);
  TempDir dir;
  const std::string path = (dir / "trace.log").string();
  ASSERT_EQ(eolv_SetTraceFile(std::u16string(path.begin(), path.end()).c_str()), EOLV_S_OK);
  CallEverySecret();
  // Ends the trace to the file before it is read back.
  ASSERT_EQ(eolv_SetTraceFile(nullptr), EOLV_S_OK);
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // In the file, lines sent start with ">" and lines received with "<", and they end in a plain
  // line feed where the exchange itself has CRLF.
  EXPECT_THAT(text.str(), HasSubstr("\n> POST /EOlvestra HTTP/1.1\n"));
  EXPECT_THAT(text.str(), HasSubstr("\n< HTTP/1.1 200 OK\n"));
  for (const std::string& secret : {kPassword, kNewPassword, kGuid, kAttachment}) {
    EXPECT_THAT(text.str(), Not(HasSubstr(secret)));
  }
  // A file that cannot be opened is refused.
  EXPECT_EQ(eolv_SetTraceFile(u"/nonexistent/dir/trace.log"), EOLV_E_INVALIDARG);
}

// A trace may hold secrets when asked to: a new trace file is the user's alone, while one
// that is there already keeps the mode its owner gave it.
TEST_F(TraceTest, ANewTraceFileIsOwnerOnly) {
  eolv_SetTraceHandler(nullptr, nullptr);
  TempDir dir;
  WriteFile(dir / "shared.log", "");
  // Sets the mode explicitly, because the umask may have taken bits away when the file was
  // created.
  ASSERT_EQ(::chmod((dir / "shared.log").c_str(), 0644), 0);
  for (const auto& [name, mode] : {std::pair{"new.log", 0600u}, std::pair{"shared.log", 0644u}}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(eolv_SetTraceFile((dir / name).u16string().c_str()), EOLV_S_OK);
    CallEverySecret();
    ASSERT_EQ(eolv_SetTraceFile(nullptr), EOLV_S_OK);
    struct stat info {};
    ASSERT_EQ(::stat((dir / name).c_str(), &info), 0);
    // The mask leaves the permission bits and drops the file type that st_mode also holds.
    EXPECT_EQ(info.st_mode & 0777, mode);
    // An empty file would mean that the mode was checked without any trace written.
    EXPECT_GT(info.st_size, 0);
  }
}

}  // namespace
}  // namespace eolvestra::test
