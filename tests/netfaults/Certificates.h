#pragma once
#include <string>

#include "common/LoopbackServer.h"

namespace eolvestra::test {

// Replaces the files of `certificate` with a new self-signed certificate and key for the
// subject alternative names `altNames` (e.g. "DNS:other.invalid"), valid from
// `notBeforeSeconds` to `notAfterSeconds` relative to now. Servers made afterwards present it.
void RewriteCertificate(const TestCertificate& certificate, const std::string& altNames,
                        long notBeforeSeconds, long notAfterSeconds);

}  // namespace eolvestra::test
