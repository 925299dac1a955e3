// HTTPS with a certificate made for the test.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <thread>

#include "SandboxClient.h"
#include "common/Failure.h"
#include "common/TempDir.h"

namespace eolvestra::sandbox::test {
namespace {

// unique_ptr calls its deleter only for a non-null pointer, so a file that could not be opened
// never reaches fclose.
struct FileCloser {
  void operator()(FILE* f) const { fclose(f); }
};

// A self-signed certificate for localhost and its key, as PEM files. (A name, not an
// IP address: cpp-httplib 0.11 reads uninitialised memory when it matches IP entries.)
void MakeCertificate(const std::string& certPath, const std::string& keyPath) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  // The ASSERT macros return without a value when they fail, which is why this function is void
  // and has no result to test.
  ASSERT_TRUE(key);
  std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
  // X.509 versions count from zero, so 2 means version 3, the first that allows extensions such as
  // the alternative name below.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  // Validity runs from a minute ago to an hour ahead, so the certificate already holds when the
  // handshake follows at once.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
  X509_set_pubkey(cert.get(), key.get());
  // The name still belongs to the certificate: adding an entry changes the certificate in place,
  // and the pointer must not be freed.
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
  // Issuer equals subject, which makes the certificate its own authority; a client can therefore
  // load the same file as its CA.
  X509_set_issuer_name(cert.get(), name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The certificate is passed as issuer and as subject, since it signs itself.
  X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
  std::unique_ptr<X509_EXTENSION, decltype(&X509_EXTENSION_free)> san(
      X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "DNS:localhost"),
      X509_EXTENSION_free);
  ASSERT_TRUE(san);
  // X509_add_ext stores a copy, so san still owns and frees its own extension; -1 appends at the
  // end.
  X509_add_ext(cert.get(), san.get(), -1);
  // Signing comes last because the signature covers every field set above; a later change would
  // invalidate it. X509_sign returns the signature's length, hence the test for more than 0, not
  // for 1.
  ASSERT_GT(X509_sign(cert.get(), key.get(), EVP_sha256()), 0);
  std::unique_ptr<FILE, FileCloser> c(fopen(certPath.c_str(), "w"));
  std::unique_ptr<FILE, FileCloser> k(fopen(keyPath.c_str(), "w"));
  ASSERT_TRUE(c && k);
  ASSERT_EQ(PEM_write_X509(c.get(), cert.get()), 1);
  // With no cipher given the key is written unencrypted, so loading it needs no passphrase. Both
  // files are flushed and closed when c and k go out of scope, before the caller starts a sandbox
  // on them.
  ASSERT_EQ(PEM_write_PrivateKey(k.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr), 1);
}

TEST(SandboxTlsTest, LoginSendAndReceiveOverVerifiedHttps) {
  eolvestra::test::TempDir dir;
  const std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
  MakeCertificate(cert, key);
  Sandbox sandbox(":memory:", cert, key);

  // The host name must be the one in the certificate's DNS entry, or verification fails even
  // though the address is right.
  httplib::SSLClient client("localhost", sandbox.port());
  client.set_address_family(AF_INET);  // the sandbox listens on 127.0.0.1
  client.set_ca_cert_path(cert.c_str());
  client.enable_server_certificate_verification(true);
  // A transport failure becomes status 0 with the error in the body, so the status check on the
  // login prints the reason instead of dereferencing an empty result.
  auto call = [&](std::string_view op, const Params& params, std::string_view attachment) {
    Body body = LibraryMultipart(RequestEnvelope(op, params), attachment);
    auto r = client.Post("/quveolvestra/services/EOlvestra", body.octets, body.contentType.c_str());
    if (!r) return Reply{0, "", "no answer: " + httplib::to_string(r.error())};
    return Reply{r->status, r->get_header_value("Content-Type"), r->body};
  };
  Reply login = call("login", {{"userName", "demo"}, {"password", "demo"}}, "-");
  ASSERT_EQ(login.status, 200) << login.body;
  std::string guid = ResultText(login);
  // The length is given because the first octet is zero and would end a C string: 4 octets up to
  // the line feed, 8 for the word and its two spaces, 1 for the last, 13 in all.
  const std::string document("\0\xff\r\n binary \x80", 13);
  std::string number =
      ResultText(call("sendDocument", {{"guid", guid}, {"isArchived", "false"}}, document));
  Reply received = call("receiveDocument", {{"guid", guid}, {"docid", number}}, "");
  EXPECT_EQ(ReceivedAttachment(received), document);
  EXPECT_EQ(FaultText(call("getMyRoles", {{"guid", "stale"}}, "")), "Invalid session");
}

// A client that checks the certificate during the handshake, as curl does, and trusts none:
// the server hears its alert. (cpp-httplib's client checks only once the handshake is done.)
bool HandshakeTrustingNothing(int port) {
  // Destruction runs in reverse, so the SSL object goes before its context and before the
  // connection. SSL_set_fd leaves the descriptor to its owner; SSL_free does not close it.
  Connection connection(port);
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx(SSL_CTX_new(TLS_client_method()),
                                                        SSL_CTX_free);
  // No CA is loaded into the new context, so peer verification has nothing to chain to and must
  // fail.
  SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
  std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(ctx.get()), SSL_free);
  SSL_set_fd(ssl.get(), connection.fd());
  return SSL_connect(ssl.get()) == 1;
}

// cpp-httplib closes such connections without a word; the log says who and why.
TEST(SandboxTlsTest, PlainHttpAndFailedHandshakesAreLoggedWithClientAndReason) {
  eolvestra::test::TempDir dir;
  const std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
  MakeCertificate(cert, key);
  // Declared before the sandbox that writes to it, so it is destroyed after the sandbox.
  LogLines log;
  SandboxSetup setup;
  setup.log = log.Sink();
  setup.tlsCert = cert;
  setup.tlsKey = key;
  // The silent client below waits this long, and its expected line names the value (\"for 1 s\");
  // change both together.
  setup.readTimeoutSeconds = 1;
  Sandbox sandbox(setup);
  const auto tlsClient = [&] {
    httplib::SSLClient client("localhost", sandbox.port());
    client.set_address_family(AF_INET);
    client.set_ca_cert_path(cert.c_str());
    client.enable_server_certificate_verification(true);
    Body body = LibraryMultipart(RequestEnvelope("version", {}), "");
    return client.Post("/EOlvestra", body.octets, body.contentType.c_str());
  };
  const std::string client = "127\\.0\\.0\\.1:[0-9]+";
  // rest is a regular expression, matched against the remainder of the whole line, so an
  // unexpected suffix fails too.
  const struct Case {
    const char* what;
    std::function<void()> act;
    std::string rest;  // after the time and the client
  } cases[] = {
      {"a good handshake logs its request only", [&] { ASSERT_TRUE(tlsClient()); },
       "POST /EOlvestra version 200 [0-9.]+ ms"},
      {"plain HTTP",
       [&] {
         Connection plain(sandbox.port());
         ASSERT_TRUE(
             plain.Send("POST /EOlvestra HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n"));
         EXPECT_EQ(plain.ReadAnswer(), "");
       },
       "- - tls - [0-9.]+ ms \"Plain HTTP request on the HTTPS port\""},
      {"a client that does not trust the certificate",
       [&] { EXPECT_FALSE(HandshakeTrustingNothing(sandbox.port())); },
       "- - tls - [0-9.]+ ms \"TLS handshake failed: tlsv1 alert unknown ca\""},
      {"a client that leaves at once", [&] { Connection gone(sandbox.port()); },
       "- - tls - [0-9.]+ ms \"TLS handshake failed: unexpected eof while reading\""},
      {"a client that sends nothing",
       [&] {
         Connection silent(sandbox.port());
         EXPECT_EQ(silent.ReadAnswer(), "");
       },
       "- - tls - [0-9.]+ ms \"TLS handshake failed: no answer from the client for 1 s\""},
  };
  const std::string time = "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}Z";
  std::size_t count = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.act();
    const std::string line = log.Line(count++, std::chrono::seconds(10));
    EXPECT_TRUE(std::regex_match(line, std::regex(time + " " + client + " " + c.rest))) << line;
  }
  // Leaves time for a surplus line to arrive before the count is compared. The sandbox is still
  // running, so the lines are read under the log's mutex.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::lock_guard lock(log.mutex);
  EXPECT_EQ(log.lines.size(), count) << "one line each";
}

// The constructor itself has to fail, and its message must name both paths, since either file may
// be the one at fault.
TEST(SandboxTlsTest, UnreadableCertificateIsAClearError) {
  EXPECT_EQ(eolvestra::test::FailureOf([] {
              Sandbox sandbox(":memory:", "/nonexistent/cert.pem", "/nonexistent/key.pem");
            }).text,
            "Cannot load the TLS certificate \"/nonexistent/cert.pem\" with the key "
            "\"/nonexistent/key.pem\"");
}

}  // namespace
}  // namespace eolvestra::sandbox::test
