#pragma once
#include <gtest/gtest.h>

#include <string>

#include "common/LoopbackServer.h"
#include "service/USOAPFunctions.h"

namespace eolvestra::test {

// Puts the library-wide state back to its load values around each test.
class ServiceStateTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetState(); }
  void TearDown() override { ResetState(); }

  static void ResetState() { LibraryState::Reset(); }

  static void PointAt(const LoopbackServer& server) {
    SetEndpointAddress(server.Url("/EOlvestra"));
  }
};

// The text of a one-element answer envelope: <opResponse><opReturn>text</opReturn>.
inline std::string ReturnEnvelope(const std::string& operation, const std::string& text) {
  return SoapEnvelope("<ns:" + operation + "Response xmlns:ns=\"urn:x\"><ns:" + operation +
                      "Return>" + text + "</ns:" + operation + "Return></ns:" + operation +
                      "Response>");
}
inline Reply ReturnReply(const std::string& operation, const std::string& text) {
  return SoapReply(ReturnEnvelope(operation, text));
}

}  // namespace eolvestra::test
