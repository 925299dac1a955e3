/*
 * Decides whether an https server's certificate is acceptable, after the TLS handshake and before
 * the request goes out. Install derives what the check needs from the URL and registers a libcurl
 * pre-request callback. The callback runs Check, which reads the leaf from the Schannel session,
 * has its chain built and judged, and matches an IP address host itself. The helpers reject by
 * throwing Refusal; the callback turns that into a stored sentence and an aborted transfer,
 * because no exception may pass through libcurl's C code. TakeRefusal hands the sentence over once
 * the transfer has ended.
 */
#include "platform/soap/TlsPeerCheck.h"

#include <winsock2.h>  // first: windows.h alone would bring the old winsock
#include <ws2tcpip.h>

#include <windows.h>

#include <wincrypt.h>
#define SECURITY_WIN32
#include <schannel.h>
#include <security.h>

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/AsciiText.h"
#include "platform/base/Errors.h"
#include "platform/os/FileAccess.h"
#include "platform/os/WindowsText.h"

namespace eolvestra {
namespace {

struct FreeCertificate {
  void operator()(PCCERT_CONTEXT certificate) const noexcept {
    CertFreeCertificateContext(certificate);
  }
};
using Certificate = std::unique_ptr<const CERT_CONTEXT, FreeCertificate>;

struct FreeChain {
  void operator()(PCCERT_CHAIN_CONTEXT chain) const noexcept { CertFreeCertificateChain(chain); }
};
using Chain = std::unique_ptr<const CERT_CHAIN_CONTEXT, FreeChain>;

struct CloseStore {
  // With flag 0, certificate contexts still held from the store stay valid until they are freed
  // themselves.
  void operator()(HCERTSTORE store) const noexcept { CertCloseStore(store, 0); }
};
using Store = std::unique_ptr<void, CloseStore>;

// unique_ptr skips its deleter for null, so the null that stands for the system's default engine
// never gets here.
struct FreeEngine {
  void operator()(HCERTCHAINENGINE engine) const noexcept {
    CertFreeCertificateChainEngine(engine);
  }
};
using Engine = std::unique_ptr<void, FreeEngine>;

struct FreeLocal {
  void operator()(void* memory) const noexcept { LocalFree(memory); }
};

struct FreeUrl {
  void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};

// Why the server's certificate is not taken, in words for the host's message.
struct Refusal {
  // A clause that follows "is not trusted: " in the final message, hence the lower case start and
  // no full stop.
  std::string reason;
};

// Pads to eight digits, so 255 gives "0x000000FF"; that is ten characters and the terminator,
// within the buffer.
std::string Hex(DWORD code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
  return text;
}

// The URL's host as a certificate names it: an IPv6 address without its brackets.
std::string HostOf(const std::string& url) {
  // Uses libcurl's own URL parser, so the host checked is read from the URL by the same rules as
  // the host connected to.
  std::unique_ptr<CURLU, FreeUrl> parsed(curl_url());
  char* host = nullptr;
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
      curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) {
    return {};
  }
  std::string text(host);
  // The string was allocated by libcurl and goes back through curl_free, after it has been copied.
  curl_free(host);
  // "[::1]" becomes "::1", the form InetPtonW accepts; with the brackets it would pass for a host
  // name.
  if (text.size() > 2 && text.front() == '[' && text.back() == ']') {
    text = text.substr(1, text.size() - 2);
  }
  return text;
}

// The octets of an IPv4 or IPv6 address; empty for a host name.
std::vector<BYTE> AddressOf(const std::wstring& host) {
  IN_ADDR v4{};
  IN6_ADDR v6{};
  if (InetPtonW(AF_INET, host.c_str(), &v4) == 1) {
    const auto* octets = reinterpret_cast<const BYTE*>(&v4);
    return {octets, octets + sizeof v4};
  }
  if (InetPtonW(AF_INET6, host.c_str(), &v6) == 1) {
    const auto* octets = reinterpret_cast<const BYTE*>(&v6);
    return {octets, octets + sizeof v6};
  }
  return {};
}

// The CERT_E_ codes are signed HRESULTs and the policy's error is a DWORD, so each label is cast
// to match.
std::string PolicyReason(DWORD error, const std::string& host) {
  switch (error) {
    case static_cast<DWORD>(CERT_E_UNTRUSTEDROOT):
    case static_cast<DWORD>(CERT_E_UNTRUSTEDTESTROOT):
      return "it comes from no trusted root";
    case static_cast<DWORD>(CERT_E_CHAINING):
      return "no chain leads from it to a trusted root";
    case static_cast<DWORD>(CERT_E_EXPIRED):
      return "it has expired or is not valid yet";
    case static_cast<DWORD>(CERT_E_CN_NO_MATCH):
      return "it is issued for another name than '" + host + "'";
    case static_cast<DWORD>(CERT_E_WRONG_USAGE):
    case static_cast<DWORD>(CERT_E_PURPOSE):
      return "it is not for server authentication";
    case static_cast<DWORD>(CERT_E_REVOKED):
      return "it has been revoked";
    case static_cast<DWORD>(TRUST_E_CERT_SIGNATURE):
      return "its signature does not verify";
    default:
      return "the system's SSL policy refused it (" + Hex(error) + ")";
  }
}

// What the chain engine found, where the SSL policy let it pass (Wine's takes a chain that
// ends short of any root).
std::string TrustReason(DWORD faults) {
  static constexpr struct {
    DWORD fault;
    const char* reason;
  } kReasons[] = {
      {CERT_TRUST_IS_PARTIAL_CHAIN, "no chain leads from it to a trusted root"},
      {CERT_TRUST_IS_UNTRUSTED_ROOT, "it comes from no trusted root"},
      {CERT_TRUST_IS_NOT_TIME_VALID, "it has expired or is not valid yet"},
      {CERT_TRUST_IS_NOT_VALID_FOR_USAGE, "it is not for server authentication"},
      {CERT_TRUST_IS_REVOKED, "it has been revoked"},
      {CERT_TRUST_IS_NOT_SIGNATURE_VALID, "its signature does not verify"},
  };
  // Several bits can be set at once and the first entry that matches names the reason, so the
  // table's order is a ranking: a partial chain that has also expired is reported as a partial
  // chain.
  for (const auto& known : kReasons) {
    if ((faults & known.fault) != 0) return known.reason;
  }
  return "the system's chain engine found it faulty (" + Hex(faults) + ")";
}

// The certificates of a PEM file. A block that does not decode is refused, not skipped.
Store CertificatesOf(const std::string& path) {
  std::string pem;
  try {
    pem = ReadWholeFile(Utf8Path(path));
  } catch (const EFileError&) {
    // Turned into a Refusal so that the host's message names the file; another exception type
    // would end in the callback's general text.
    throw Refusal{"the CA file '" + path + "' cannot be read"};
  }
  Store store(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, CERT_STORE_CREATE_NEW_FLAG, nullptr));
  if (!store) throw Refusal{"no store for the CA file (" + Hex(GetLastError()) + ")"};
  constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
  constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
  std::size_t count = 0;
  // Text outside the BEGIN and END marks is passed over, so a bundle may carry notes between its
  // certificates.
  for (std::size_t at = pem.find(kBegin); at != std::string::npos; at = pem.find(kBegin, at)) {
    const std::size_t end = pem.find(kEnd, at);
    if (end == std::string::npos) break;
    const std::string_view block(pem.data() + at, end + kEnd.size() - at);
    DWORD size = 0;
    std::vector<BYTE> der;
    // The first call, without a buffer, only asks for the decoded size; the second fills the
    // buffer.
    bool read = CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()),
                                     CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr);
    if (read) {
      der.resize(size);
      read = CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()),
                                  CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr) &&
             CertAddEncodedCertificateToStore(store.get(), X509_ASN_ENCODING, der.data(), size,
                                              CERT_STORE_ADD_ALWAYS, nullptr);
    }
    if (!read) {
      // The number counts from 1: if the first block was added and the next fails, count is 1 and
      // the message says certificate 2.
      throw Refusal{"certificate " + std::to_string(count + 1) + " of the CA file '" + path +
                    "' cannot be read"};
    }
    ++count;
    at = end + kEnd.size();
  }
  // An exclusive root store without certificates could not stand for the roots the caller asked
  // for, so the file is refused here with a clear reason.
  if (count == 0) throw Refusal{"the CA file '" + path + "' holds no certificate"};
  return store;
}

// The leaf certificate the server sent, with the others it sent in its store.
Certificate ServerCertificate(CURL* handle) {
  curl_tlssessioninfo* session = nullptr;
  // What internals points to depends on the TLS backend; only for Schannel is it the security
  // context that the cast below assumes.
  if (curl_easy_getinfo(handle, CURLINFO_TLS_SSL_PTR, &session) != CURLE_OK || session == nullptr ||
      session->backend != CURLSSLBACKEND_SCHANNEL || session->internals == nullptr) {
    throw Refusal{"the TLS session cannot be read"};
  }
  PCCERT_CONTEXT leaf = nullptr;
  const SECURITY_STATUS status = QueryContextAttributesW(
      static_cast<PCtxtHandle>(session->internals), SECPKG_ATTR_REMOTE_CERT_CONTEXT, &leaf);
  if (status != SEC_E_OK || leaf == nullptr) {
    throw Refusal{"its certificate cannot be read (" + Hex(static_cast<DWORD>(status)) + ")"};
  }
  // The query hands over a context that the caller must free, which the Certificate now does.
  return Certificate(leaf);
}

// Looks only at the subject alternative names; without that extension, or when it does not decode,
// no address matches.
bool NamesAddress(PCCERT_CONTEXT leaf, std::span<const BYTE> address) {
  const CERT_EXTENSION* extension = CertFindExtension(
      szOID_SUBJECT_ALT_NAME2, leaf->pCertInfo->cExtension, leaf->pCertInfo->rgExtension);
  CERT_ALT_NAME_INFO* names = nullptr;
  DWORD size = 0;
  if (extension == nullptr ||
      !CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData,
                           extension->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &names,
                           &size)) {
    return false;
  }
  // CRYPT_DECODE_ALLOC_FLAG puts the structure and all it points to in one LocalAlloc block, so
  // the entries are valid only while this owner lives.
  const std::unique_ptr<CERT_ALT_NAME_INFO, FreeLocal> owned(names);
  return std::any_of(names->rgAltEntry, names->rgAltEntry + names->cAltEntry,
                     [&](const CERT_ALT_NAME_ENTRY& entry) {
                       const BYTE* octets = entry.IPAddress.pbData;
                       // IPAddress shares a union with the other name forms, so the kind is tested
                       // before its octets are read. std::equal compares lengths too: a 4-octet
                       // IPv4 address never matches a 16-octet entry.
                       return entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS &&
                              std::equal(address.begin(), address.end(), octets,
                                         octets + entry.IPAddress.cbData);
                     });
}

}  // namespace

// Lives on the heap because libcurl keeps its address as callback data; it must outlast the
// transfers on that handle.
struct TlsPeerCheck::State {
  CURL* handle = nullptr;
  std::string host;
  std::wstring wideHost;
  std::vector<BYTE> address;  // the host's octets when it is an IP address
  std::string caBundle;
  Store roots;                 // of the CA file; the engine below reads them
  // Declared after roots so that it is destroyed before the store it reads.
  Engine engine;               // null: the system's roots
  std::vector<BYTE> accepted;  // the certificate last found good, so a kept connection is not
                               // checked again for every request
  std::string refusal;

  void Check();
  void CheckChain(PCCERT_CONTEXT leaf);
  static int OnPreRequest(void* state, char*, char*, int, int);
};

void TlsPeerCheck::State::CheckChain(PCCERT_CONTEXT leaf) {
  // Built at the first check and kept for later ones. It happens here and not in Install so that a
  // bad CA file becomes a refusal; after a failure engine is still null, and the next check reads
  // the file again.
  if (!caBundle.empty() && !engine) {
    roots = CertificatesOf(caBundle);
    CERT_CHAIN_ENGINE_CONFIG config{};
    config.cbSize = sizeof config;
    // Makes the certificates of this store the only trust anchors, in place of the system's roots.
    config.hExclusiveRoot = roots.get();
    HCERTCHAINENGINE made = nullptr;
    if (!CertCreateCertificateChainEngine(&config, &made)) {
      throw Refusal{"no chain engine for the CA file (" + Hex(GetLastError()) + ")"};
    }
    engine.reset(made);
  }
  LPSTR serverAuth[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof para;
  para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  para.RequestedUsage.Usage.cUsageIdentifier = 1;
  para.RequestedUsage.Usage.rgpszUsageIdentifier = serverAuth;
  PCCERT_CHAIN_CONTEXT built = nullptr;
  // A null engine means the system's default one, and the null time means now. The leaf's own
  // store supplies the intermediates the server sent, without which the chain might not reach a
  // root.
  if (!CertGetCertificateChain(engine.get(), leaf, nullptr, leaf->hCertStore, &para, 0, nullptr,
                               &built)) {
    throw Refusal{"the system's chain engine failed (" + Hex(GetLastError()) + ")"};
  }
  const Chain chain(built);
  // An address is matched below: the SSL policy is asked about names only.
  HTTPSPolicyCallbackData https{};
  https.cbStruct = sizeof https;
  https.dwAuthType = AUTHTYPE_SERVER;
  // A null name makes the policy leave out the name comparison; Check then calls NamesAddress for
  // the address.
  https.pwszServerName = address.empty() ? wideHost.data() : nullptr;
  CERT_CHAIN_POLICY_PARA policy{};
  policy.cbSize = sizeof policy;
  policy.pvExtraPolicyPara = &https;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof status;
  // The return value only says whether the policy could be evaluated; its verdict is in
  // status.dwError.
  if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policy, &status)) {
    throw Refusal{"the system's SSL policy cannot be asked (" + Hex(GetLastError()) + ")"};
  }
  if (status.dwError != 0) throw Refusal{PolicyReason(status.dwError, host)};
  // Revocation is Schannel's on Windows and not asked here.
  constexpr DWORD kNoFault = CERT_TRUST_IS_NOT_TIME_NESTED | CERT_TRUST_REVOCATION_STATUS_UNKNOWN |
                             CERT_TRUST_IS_OFFLINE_REVOCATION;
  // For example, 0x01000040 (revocation unknown and offline) is masked to 0 and passes, while
  // 0x01000041 leaves 1, not time valid, and is refused.
  if (const DWORD faults = chain->TrustStatus.dwErrorStatus & ~kNoFault) {
    throw Refusal{TrustReason(faults)};
  }
}

void TlsPeerCheck::State::Check() {
  const Certificate leaf = ServerCertificate(handle);
  const std::span<const BYTE> octets(leaf->pbCertEncoded, leaf->cbCertEncoded);
  // Compares the whole encoded certificate. accepted starts empty, so the first request always
  // gets the full check, and a changed certificate gets it again.
  if (std::equal(octets.begin(), octets.end(), accepted.begin(), accepted.end())) return;
  CheckChain(leaf.get());
  if (!address.empty() && !NamesAddress(leaf.get(), address)) {
    throw Refusal{"it is not issued for the address " + host};
  }
  // Reached only after the chain and any address match have passed, so a refused certificate is
  // never remembered.
  accepted.assign(octets.begin(), octets.end());
}

// Runs once the connection is up, TLS included, before the request is sent.
int TlsPeerCheck::State::OnPreRequest(void* data, char*, char*, int, int) {
  // The pointer is the State that Install registered as callback data.
  auto& state = *static_cast<State*>(data);
  try {
    state.Check();
    return CURL_PREREQFUNC_OK;
  } catch (const Refusal& refusal) {
    state.refusal =
        "The certificate of the server '" + state.host + "' is not trusted: " + refusal.reason;
  } catch (...) {
    state.refusal = "The certificate of the server '" + state.host + "' could not be checked";
  }
  // Forgets the earlier approval too, so the next request is checked in full.
  state.accepted.clear();
  return CURL_PREREQFUNC_ABORT;
}

// The State exists from the start, so TakeRefusal may be called before any Install.
TlsPeerCheck::TlsPeerCheck() : state_(std::make_unique<State>()) {}
// Defined here, where State is complete, as unique_ptr needs the full type to delete it.
TlsPeerCheck::~TlsPeerCheck() = default;

void TlsPeerCheck::Install(void* curlHandle, const std::string& url, const std::string& caBundle) {
  // A fresh State drops the accepted certificate, the engine and any untaken refusal, since they
  // belong to the previous URL and CA file.
  state_ = std::make_unique<State>();
  if (!ascii::StartsWithIgnoringCase(url, "https://")) return;
  State& state = *state_;
  state.handle = static_cast<CURL*>(curlHandle);
  state.host = HostOf(url);
  state.wideHost = win32::Wide(state.host);
  // Stays empty for a host name; that emptiness later decides between the policy's name match and
  // the address match.
  state.address = AddressOf(state.wideHost);
  state.caBundle = caBundle;
  // curl's own match knows DNS names only; Check takes names and addresses.
  curl_easy_setopt(state.handle, CURLOPT_SSL_VERIFYHOST, 0L);
  curl_easy_setopt(state.handle, CURLOPT_PREREQFUNCTION, &State::OnPreRequest);
  curl_easy_setopt(state.handle, CURLOPT_PREREQDATA, &state);
}

std::string TlsPeerCheck::TakeRefusal() {
  // Leaves an empty string behind, so a second call does not report the same refusal again.
  return std::exchange(state_->refusal, {});
}

}  // namespace eolvestra
