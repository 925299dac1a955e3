// The library, through its C++ layer over the C interface, against the reference service
// running in-process: the whole exchange over HTTP and HTTPS.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <eOlvestraSOAP/eOlvestraSOAP.hpp>
#include <memory>
#include <regex>
#include <thread>

#include "BuildSettings.h"
#include "HttpServer.h"
#include "Seed.h"
#include "Service.h"
#include "Store.h"
#include "common/LoopbackServer.h"
#include "common/TempDir.h"

namespace eolvestra::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The reference service on a free loopback port, with its demo users.
class InProcessSandbox {
 public:
  // Port 0 lets the system pick a free port, so port_ has to come from Bind. Bind also comes
  // before the thread starts, so Host() gives a usable address as soon as the constructor returns.
  // Without a certificate the TLS paths stay empty and the sandbox speaks plain HTTP.
  explicit InProcessSandbox(const TestCertificate* certificate = nullptr) : store_(":memory:") {
    sandbox::SeedDemoData(store_, true);
    service_ = std::make_unique<sandbox::Service>(store_, "eolvestra-sandbox test");
    sandbox::ServerOptions options{settings::kServiceNamespace, {}, {}, {}};
    options.keepAliveSeconds = 1;  // the library keeps its connection; stopping waits for it
    if (certificate) {
      options.tlsCert = certificate->CertFile().string();
      options.tlsKey = certificate->KeyFile().string();
    }
    server_ = std::make_unique<sandbox::HttpServer>(*service_, options);
    port_ = server_->Bind("127.0.0.1", 0);
    thread_ = std::thread([this] { server_->Run(); });
  }
  // The join waits for Run to return, so Stop has to come first. Destroying a thread that is still
  // joinable would end the program.
  ~InProcessSandbox() {
    server_->Stop();
    thread_.join();
  }
  // Widening octet by octet is enough here, as the host names used are plain ASCII.
  std::u16string Host(const char* name = "127.0.0.1") const {
    std::string host = std::string(name) + ":" + std::to_string(port_);
    return std::u16string(host.begin(), host.end());
  }

 private:
  // Declared before the service and the server that are built on it, so it is destroyed after
  // both.
  sandbox::Store store_;
  std::unique_ptr<sandbox::Service> service_;
  std::unique_ptr<sandbox::HttpServer> server_;
  std::thread thread_;
  int port_ = 0;
};

// Messages the library would show in a message box.
std::vector<std::string>* shown = nullptr;
// A UTF-16 unit of 0x80 or above is kept as '?', so a surrogate pair becomes two question marks.
// Tests should therefore compare only the ASCII part of a message.
void Capture(const char16_t* text, void*) {
  if (!shown) return;
  std::string s;
  for (const char16_t* p = text; *p; ++p) s.push_back(*p < 0x80 ? static_cast<char>(*p) : '?');
  shown->push_back(s);
}

class LibraryAgainstSandbox : public ::testing::Test {
 protected:
  // The handler is a plain function, so it reaches the running fixture's list through the global
  // pointer.
  void SetUp() override {
    shown = &messages_;
    eolv_SetMessageHandler(Capture, nullptr);
  }
  // The handler goes before the pointer to messages_ is cleared. The CA bundle and the test host
  // are library-wide settings that would otherwise carry over into the next test.
  void TearDown() override {
    eolv_SetMessageHandler(nullptr, nullptr);
    shown = nullptr;
    eolv_SetCABundle(nullptr);
    const std::string host = settings::kTestHost;
    eolv_SetServiceHosts(nullptr, std::u16string(host.begin(), host.end()).c_str());
  }
  // The test endpoint at `sandbox`, over http or https.
  static void PointAt(const InProcessSandbox& sandbox, bool secure,
                      const char* host = "127.0.0.1") {
    ASSERT_EQ(eolv_SetServiceHosts(nullptr, sandbox.Host(host).c_str()), 0);
    // The switches are set through a temporary object, yet they hold for the separate Function
    // each test creates afterwards.
    eOlvestraSOAP::Function func;
    func.useTest("1");
    func.useSSL(secure ? "1" : "0");
  }

  std::vector<std::string> messages_;
};

// Gives 1024 octets, each value from 0 to 255 four times, so NULs, line ends and non-UTF-8 octets
// are all covered. The tail resembles a MIME delimiter, which a careless split of the multipart
// message would cut at.
std::string Binary() {
  std::string octets;
  for (int round = 0; round < 4; ++round) {
    for (int c = 0; c < 256; ++c) octets.push_back(static_cast<char>(c));
  }
  return octets + "\r\n------=_Part_ not a delimiter\r\n";
}

TEST_F(LibraryAgainstSandbox, SendListReceiveCommitByteForByte) {
  InProcessSandbox sandbox;
  PointAt(sandbox, false);
  TempDir dir;
  const std::string document = Binary();
  WriteFile(dir / "sent.bin", document);

  eOlvestraSOAP::Function func;
  ASSERT_FALSE(func.login("demo", "demo").empty());
  const std::string number = func.sendDocumentFN((dir / "sent.bin").string(), "0");
  ASSERT_TRUE(std::regex_match(number, std::regex("[0-9]+"))) << number;
  // The quotes around the number keep id 12 from matching inside id 123.
  const std::string idAttribute = "id=\"" + number + "\"";
  EXPECT_THAT(func.getDocumentListUnaccepted("12345678", ""), HasSubstr(idAttribute));

  func.receiveDocumentFN(std::stoi(number), (dir / "received.bin").string());
  EXPECT_EQ(ReadFile(dir / "received.bin"), document);

  // Receiving alone does not accept the document. The commit takes it off the unaccepted list,
  // while the full list still shows it.
  func.receiveDocumentCommit(std::stoi(number), false);
  EXPECT_THAT(func.getDocumentListUnaccepted("12345678", ""), Not(HasSubstr(idAttribute)));
  EXPECT_THAT(func.getDocumentList("12345678", ""), HasSubstr(idAttribute));
  EXPECT_TRUE(messages_.empty());
}

TEST_F(LibraryAgainstSandbox, WrongPasswordAndWrongSessionAreFaults) {
  InProcessSandbox sandbox;
  PointAt(sandbox, false);
  eOlvestraSOAP::Function func;
  // A refused login does not throw: it returns an empty string and reports the reason through the
  // message handler.
  EXPECT_EQ(func.login("demo", "not-the-password"), "");
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_THAT(messages_[0], HasSubstr("Invalid user name or password"));

  // This sandbox never issued the session the library holds (if any).
  try {
    func.getMyRoles();
    ADD_FAILURE() << "a forged session was accepted";
  } catch (const eOlvestraSOAP::Error& e) {
    EXPECT_EQ(e.code(), EOLV_E_UNEXPECTED);
    EXPECT_EQ(std::string(e.what()), "Invalid session");
  }
}

TEST_F(LibraryAgainstSandbox, HttpsNeedsTheCertificatesAuthority) {
  TestCertificate certificate;
  InProcessSandbox sandbox(&certificate);
  PointAt(sandbox, true, "localhost");
  eOlvestraSOAP::Function func;
  // This call has to precede eolv_SetCABundle, since the bundle stays in force until TearDown.
  EXPECT_THROW(func.version(), eOlvestraSOAP::Error);  // self-signed: refused by the system store

  ASSERT_EQ(eolv_SetCABundle(std::u16string(certificate.CertFile().u16string()).c_str()), 0);
  EXPECT_FALSE(func.login("demo", "demo").empty());
  // The two escaped octets are the UTF-8 form of U+010D, so the document is not pure ASCII.
  const std::string number = func.sendDocument("<invoice>\xC4\x8D</invoice>", "");
  EXPECT_TRUE(std::regex_match(number, std::regex("[0-9]+"))) << number;
  // The text is the start of the name given to the Service constructor, which shows that the
  // answer came from the sandbox.
  EXPECT_THAT(func.version(), HasSubstr("eolvestra-sandbox"));
}

}  // namespace
}  // namespace eolvestra::test
