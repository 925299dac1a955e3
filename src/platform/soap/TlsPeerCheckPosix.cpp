#include "platform/soap/TlsPeerCheck.h"

namespace eolvestra {

// curl with OpenSSL verifies the chain and the name, addresses included, in the handshake.
struct TlsPeerCheck::State {};

TlsPeerCheck::TlsPeerCheck() = default;
TlsPeerCheck::~TlsPeerCheck() = default;

void TlsPeerCheck::Install(void*, const std::string&, const std::string&) {}

std::string TlsPeerCheck::TakeRefusal() {
  return {};
}

}  // namespace eolvestra
