#pragma once
#include <memory>
#include <string>

// The server's certificate, checked before the first octet of a request leaves over TLS,
// where curl's TLS library leaves that to the platform. With Schannel, curl trusts the
// system's roots through Schannel's own check, which Wine leaves out, and its name match
// knows no IP addresses; so on Windows the chain goes through the system's chain engine
// and the SSL policy, and an address host is matched against the certificate's addresses.
// With OpenSSL curl checks both itself, and this does nothing.
namespace eolvestra {

class TlsPeerCheck {
 public:
  TlsPeerCheck();
  ~TlsPeerCheck();
  TlsPeerCheck(const TlsPeerCheck&) = delete;
  TlsPeerCheck& operator=(const TlsPeerCheck&) = delete;

  // Sets the check on a curl easy handle that requests `url`. An empty `caBundle` trusts
  // the system's roots; else only the certificates of that PEM file are roots.
  void Install(void* curlHandle, const std::string& url, const std::string& caBundle);
  // Why the server was refused in the latest request, and clears it; empty when it was not.
  std::string TakeRefusal();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace eolvestra
