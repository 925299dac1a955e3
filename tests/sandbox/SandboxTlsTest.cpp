// HTTPS with a certificate made for the test.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>

#include "SandboxClient.h"
#include "common/Failure.h"
#include "common/TempDir.h"

namespace eolvestra::sandbox::test {
namespace {

// unique_ptr calls its deleter only for a non-null pointer, so a failed fopen never reaches
// fclose, which does not accept null.
struct FileCloser {
  void operator()(FILE* f) const { fclose(f); }
};

// A self-signed certificate for localhost and its key, as PEM files. (A name, not an
// IP address: cpp-httplib 0.11 reads uninitialised memory when it matches IP entries.)
void MakeCertificate(const std::string& certPath, const std::string& keyPath) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  ASSERT_TRUE(key);
  std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
  // The version field counts from zero, so 2 means X.509 v3, the version that may carry extensions
  // such as the one added below.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  // Valid from a minute ago to an hour ahead, so the certificate is already good when the
  // handshake follows at once.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
  // The issuer is the subject itself and the key below is the certificate's own, which lets the
  // client use this one file as its trust anchor.
  X509_set_issuer_name(cert.get(), name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
  std::unique_ptr<X509_EXTENSION, decltype(&X509_EXTENSION_free)> san(
      X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "DNS:localhost"),
      X509_EXTENSION_free);
  ASSERT_TRUE(san);
  // X509_add_ext stores a copy, so san still frees its own object. The extension has to go in
  // before signing, because the signature covers it.
  X509_add_ext(cert.get(), san.get(), -1);
  // X509_sign returns the length of the signature, and 0 when it fails.
  ASSERT_GT(X509_sign(cert.get(), key.get(), EVP_sha256()), 0);
  // Both files are flushed and closed when the function returns, before the sandbox opens them by
  // path.
  std::unique_ptr<FILE, FileCloser> c(fopen(certPath.c_str(), "w"));
  std::unique_ptr<FILE, FileCloser> k(fopen(keyPath.c_str(), "w"));
  ASSERT_TRUE(c && k);
  ASSERT_EQ(PEM_write_X509(c.get(), cert.get()), 1);
  ASSERT_EQ(PEM_write_PrivateKey(k.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr), 1);
}

TEST(SandboxTlsTest, LoginSendAndReceiveOverVerifiedHttps) {
  eolvestra::test::TempDir dir;
  const std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
  MakeCertificate(cert, key);
  Sandbox sandbox(":memory:", cert, key);

  // The host is given by name because verification compares it with the certificate's DNS entry.
  httplib::SSLClient client("localhost", sandbox.port());
  client.set_address_family(AF_INET);  // the sandbox listens on 127.0.0.1
  // With only this certificate to trust, a successful login also shows that the sandbox presented
  // the one made above.
  client.set_ca_cert_path(cert.c_str());
  client.enable_server_certificate_verification(true);
  // A transport or handshake failure becomes a reply with status 0 and the error in its body, so
  // the status assertion on login prints the reason.
  auto call = [&](std::string_view op, const Params& params, std::string_view attachment) {
    Body body = LibraryMultipart(RequestEnvelope(op, params), attachment);
    auto r = client.Post("/quveolvestra/services/EOlvestra", body.octets, body.contentType.c_str());
    if (!r) return Reply{0, "", "no answer: " + httplib::to_string(r.error())};
    return Reply{r->status, r->get_header_value("Content-Type"), r->body};
  };
  Reply login = call("login", {{"userName", "demo"}, {"password", "demo"}}, "-");
  ASSERT_EQ(login.status, 200) << login.body;
  std::string guid = ResultText(login);
  // The length is explicit because the text starts with a NUL, which would otherwise end it at
  // once. The 13 octets are four control or high ones, a space, the six of "binary", a space and
  // \x80.
  const std::string document("\0\xff\r\n binary \x80", 13);
  std::string number =
      ResultText(call("sendDocument", {{"guid", guid}, {"isArchived", "false"}}, document));
  Reply received = call("receiveDocument", {{"guid", guid}, {"docid", number}}, "");
  EXPECT_EQ(ReceivedAttachment(received), document);
  EXPECT_EQ(FaultText(call("getMyRoles", {{"guid", "stale"}}, "")), "Invalid session");
}

TEST(SandboxTlsTest, UnreadableCertificateIsAClearError) {
  // The constructor itself must fail, before any client connects, and its message must name both
  // paths.
  EXPECT_EQ(eolvestra::test::FailureOf([] {
              Sandbox sandbox(":memory:", "/nonexistent/cert.pem", "/nonexistent/key.pem");
            }).text,
            "Cannot load the TLS certificate \"/nonexistent/cert.pem\" with the key "
            "\"/nonexistent/key.pem\"");
}

}  // namespace
}  // namespace eolvestra::sandbox::test
