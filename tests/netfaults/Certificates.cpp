/*
 * Makes a fresh P-256 key and a certificate signed with it, then writes both as PEM over the files
 * a TestCertificate already names. Tests use it to get certificates with chosen names and validity
 * times. The OpenSSL objects and the files are held by smart pointers, so a failed Check can throw
 * at any step without leaking them. Both files are opened only after signing has succeeded, so an
 * earlier failure leaves the old pair in place.
 */
#include "netfaults/Certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace eolvestra::test {
namespace {

template <typename T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Freer<X509, X509_free>>;
using Extension = std::unique_ptr<X509_EXTENSION, Freer<X509_EXTENSION, X509_EXTENSION_free>>;

// unique_ptr skips its deleter for a null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

// The certificate is passed as both issuer and subject because it signs itself. X509_add_ext
// stores a copy, so ext still frees its own object.
void Extend(X509* cert, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  Extension ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()));
  Check(ext && X509_add_ext(cert, ext.get(), -1), "extension");
}

}  // namespace

void RewriteCertificate(const TestCertificate& certificate, const std::string& altNames,
                        long notBeforeSeconds, long notAfterSeconds) {
  Key key(EVP_EC_gen("P-256"));
  Certificate cert(X509_new());
  Check(key && cert, "key");
  // The field counts from zero: 2 means X.509 version 3, which extensions require.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 2);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), notBeforeSeconds);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), notAfterSeconds);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("test"), -1, -1, 0);
  X509_set_issuer_name(cert.get(), name);
  Extend(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
  Extend(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
  Extend(cert.get(), NID_subject_alt_name, altNames);
  // Signing comes last because the signature covers every field set above.
  Check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "sign");
  File certFile(std::fopen(certificate.CertFile().c_str(), "wb"));
  File keyFile(std::fopen(certificate.KeyFile().c_str(), "wb"));
  Check(certFile && keyFile, "open");
  Check(PEM_write_X509(certFile.get(), cert.get()) &&
            PEM_write_PrivateKey(keyFile.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr),
        "write");
}

}  // namespace eolvestra::test
