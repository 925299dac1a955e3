// Passwords and the session identifier do not outlive their use in the library's own
// buffers: every block that the calling thread frees during the calls is searched for them
// before it goes back to the heap. libcurl's and libxml2's buffers are their own (they do not
// come from operator new) and are not searched.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/LoopbackServer.h"
#include "eOlvestraSOAP/eOlvestraSOAP.h"
#include "service/ServiceFixture.h"

namespace {

thread_local bool searching = false;
std::vector<std::string> patterns;  // set before searching starts
std::atomic<int> found{0};
std::vector<std::string> seen;  // the first blocks found, cut short

// Each marker as UTF-8 and as UTF-16 (little-endian, as on every system we build for).
void SearchFor(const std::vector<std::string>& markers) {
  patterns.clear();
  for (const std::string& marker : markers) {
    patterns.push_back(marker);
    std::string wide;
    for (char c : marker) wide += std::string{c, '\0'};
    patterns.push_back(wide);
  }
}

void Search(void* block) noexcept {
  if (!block || !searching) return;
  const std::size_t size = ::malloc_usable_size(block);
  for (const std::string& pattern : patterns) {
    if (::memmem(block, size, pattern.data(), pattern.size()) == nullptr) continue;
    if (found++ < 8) {
      searching = false;  // the record below allocates
      seen.emplace_back(static_cast<const char*>(block), std::min<std::size_t>(size, 200));
      searching = true;
    }
    return;
  }
}

}  // namespace

// The replacements below pair calloc with free; the compiler sees only the free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Blocks start zeroed, so that what another library left in freed memory is not taken for
// what the library wrote.
void* operator new(std::size_t size) {
  if (void* block = std::calloc(1, size ? size : 1)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
void operator delete(void* block) noexcept {
  Search(block);
  std::free(block);
}
void operator delete[](void* block) noexcept {
  operator delete(block);
}
void operator delete(void* block, std::size_t) noexcept {
  operator delete(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  operator delete(block);
}

namespace eolvestra::test {
namespace {

const std::u16string kPassword = u"PasswordMarker-1234567890";
const std::u16string kNewPassword = u"NewPasswordMarker-0987654321";
const std::string kSession = "SessionMarker-ABCDEFGHIJKLMN";

std::string Printable(const std::string& octets) {
  std::string out;
  for (char c : octets) out += (c >= 32 && c < 127) ? c : '.';
  return out;
}

class SecretsInMemory : public ServiceStateTest {
 protected:
  void TearDown() override {
    searching = false;
    ServiceStateTest::TearDown();
  }
};

TEST_F(SecretsInMemory, NoFreedBufferHoldsAPasswordOrTheSessionIdentifier) {
  LoopbackServer server(LoopbackServer::InTurn({
      ReturnReply("login", kSession),
      ReturnReply("getMyRoles", "roles"),
      ReturnReply("changePassword", "OK"),
      ReturnReply("isUserEDIEnabled", "1"),
      ReturnReply("echo", "another"),
      ReturnReply("login", kSession),
      ReturnReply("login", kSession),
  }));
  PointAt(server);
  SearchFor({"PasswordMarker-1234567890", "NewPasswordMarker-0987654321", kSession});
  eOlvestraFunc* func = nullptr;
  GetOlvestraFunc(&func);
  ASSERT_NE(func, nullptr);
  char16_t* guid = nullptr;
  char16_t* result = nullptr;
  int32_t edi = 0;
  const eolv_TraceHandler traced = [](int32_t, const char*, size_t, void*) {};

  searching = true;
  EXPECT_EQ(eOlvestraFunc_login(func, u"user", kPassword.c_str(), &guid), 0);
  EXPECT_EQ(eOlvestraFunc_getMyRoles(func, &result), 0);
  EXPECT_EQ(eOlvestraFunc_changePassword(func, kPassword.c_str(), kNewPassword.c_str()), 0);
  EXPECT_EQ(eOlvestraFunc_isUserEDIEnabled(func, u"user", kPassword.c_str(), u"1", &edi), 0);
  const std::u16string session(kSession.begin(), kSession.end());
  char16_t* checked = nullptr;
  EXPECT_EQ(eOlvestraFunc_checkGUID(func, session.c_str(), &checked), 0);
  char16_t* coded = nullptr;
  EXPECT_EQ(eOlvestraFunc_zakodiraj(func, u"a text to code", kPassword.c_str(), &coded), 0);
  // Late bound, as a script host (and the command line) calls.
  std::u16string user = u"user", password = kPassword;
  EOLV_VARIANT args[3] = {{EOLV_VT_STRING, 0, 0, user.data()},
                          {EOLV_VT_STRING, 0, 0, password.data()},
                          {EOLV_VT_EMPTY, 0, 0, nullptr}};
  int32_t login = 0;
  EXPECT_EQ(eolv_GetIDsOfNames(func, u"login", &login), 0);
  EXPECT_EQ(eolv_Invoke(func, login, args, 3, nullptr, nullptr), 0);
  // A trace shows them masked, and its own copies go the same way.
  eolv_SetTraceHandler(traced, nullptr);
  searching = false;
  eolv_VariantClear(&args[2]);  // the host's copy, given back
  eolv_FreeString(guid);
  guid = nullptr;
  searching = true;
  EXPECT_EQ(eOlvestraFunc_login(func, u"user", kPassword.c_str(), &guid), 0);
  searching = false;

  eolv_SetTraceHandler(nullptr, nullptr);
  eolv_FreeString(guid);
  eolv_FreeString(result);
  eolv_FreeString(checked);
  eolv_FreeString(coded);
  eolv_Release(func);
  std::string shown;
  for (const std::string& block : seen) shown += "\n  " + Printable(block);
  EXPECT_EQ(found.load(), 0) << "freed buffers that held a secret:" << shown;
}

}  // namespace
}  // namespace eolvestra::test
