#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "common/LoopbackServer.h"
#include "common/TempDir.h"
#include "eOlvestraSOAP/eOlvestraSOAP.h"
#include "platform/os/AnsiText.h"
#include "service/USOAPFunctions.h"

namespace eolvestra::test {
namespace {

constexpr int kThreads = 8;
constexpr int kCallsPerThread = 500;

const std::string kBoundary = "----=_Part_7_1.2";

// The octets of the document numbered `id`: its own number, then every octet value.
std::string DocumentOf(std::int32_t id) {
  std::string out = "doc " + std::to_string(id) + ":";
  for (int i = 0; i < 64 + id % 200; ++i) out += static_cast<char>((id + i * 7) & 0xFF);
  return out;
}

// What thread t sends in its call i: its own marker and a length of its own.
std::string SentDocument(int t, int i) {
  return "[[t" + std::to_string(t) + "c" + std::to_string(i) + "]]" +
         std::string(static_cast<std::size_t>(10 + (t * 37 + i) % 300), static_cast<char>('a' + t));
}

std::string Between(const std::string& s, const std::string& open, const std::string& close) {
  std::size_t a = s.find(open);
  if (a == std::string::npos) return {};
  a += open.size();
  std::size_t b = s.find(close, a);
  return b == std::string::npos ? std::string() : s.substr(a, b - a);
}

std::string Envelope(const std::string& operation, const std::string& text) {
  return SoapEnvelope("<ns:" + operation + "Response xmlns:ns=\"urn:x\"><ns:" + operation +
                      "Return>" + text + "</ns:" + operation + "Return></ns:" + operation +
                      "Response>");
}

// sendDocument answers with the attachment it got, as text; receiveDocument with the
// document of the number asked for, as the answer's attachment.
Reply Answer(const std::string& request, std::size_t) {
  if (request.find("SOAPAction: \"receiveDocument\"") != std::string::npos) {
    std::int32_t id = std::stoi(Between(request, "<docid>", "</docid>"));
    const std::string d = "--" + kBoundary;
    const std::string head = "\r\nContent-Type: application/octet-stream\r\n\r\n";
    return HttpReply(200, "OK",
                     "multipart/related; type=\"text/xml\"; boundary=\"" + kBoundary + "\"",
                     d + "\r\nContent-Type: text/xml\r\n\r\n" + Envelope("receiveDocument", "ok") +
                         "\r\n" + d + head + DocumentOf(id) + "\r\n" + d + "--");
  }
  // The attachment runs from its marker to the CR LF before the closing delimiter.
  std::string body = RequestBody(request);
  std::size_t start = body.find("[[t");
  std::size_t end = body.rfind("\r\n------=_Part_");
  std::string sent = start < end && end != std::string::npos ? body.substr(start, end - start) : "";
  return SoapReply(Envelope("sendDocument", sent));
}

std::u16string Wide(const std::string& utf8) {
  return ansi::Utf8ToUtf16(utf8);
}
std::string Narrow(const char16_t* text) {
  return text ? ansi::Utf16ToUtf8(text) : "";
}

struct Tally {
  std::atomic<int> sentRight{0};
  std::atomic<int> receivedRight{0};
  std::atomic<int> failures{0};
  std::atomic<int> mismatches{0};
};

void RunThread(int t, const TempDir& dir, Tally& tally) {
  eOlvestraFunc* func = nullptr;
  GetOlvestraFunc(&func);
  const std::string file = (dir / ("t" + std::to_string(t) + ".bin")).string();
  const std::u16string fileName = Wide(file);
  for (int i = 0; i < kCallsPerThread; ++i) {
    if ((i + t) % 2 == 0) {
      const std::string document = SentDocument(t, i);
      char16_t* result = nullptr;
      if (eOlvestraFunc_sendDocument(func, Wide(document).c_str(), u"0", &result) != EOLV_S_OK) {
        ++tally.failures;
        eolv_GetErrorInfo(nullptr, nullptr, nullptr);
        continue;
      }
      (Narrow(result) == document ? tally.sentRight : tally.mismatches)++;
      eolv_FreeString(result);
    } else {
      const std::int32_t id = t * 10000 + i;
      if (eOlvestraFunc_receiveDocumentFN(func, id, fileName.c_str()) != EOLV_S_OK) {
        ++tally.failures;
        eolv_GetErrorInfo(nullptr, nullptr, nullptr);
        continue;
      }
      (ReadFile(file) == DocumentOf(id) ? tally.receivedRight : tally.mismatches)++;
    }
  }
  eolv_Release(func);
}

TEST(Concurrency, EveryThreadGetsItsOwnOctets) {
  LoopbackServer server(Answer);
  SetEndpointAddress(server.Url("/EOlvestra"));
  TempDir dir;
  Tally tally;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back(RunThread, t, std::cref(dir), std::ref(tally));
  for (std::thread& thread : threads) thread.join();
  SetEndpointAddress({});

  EXPECT_EQ(tally.failures, 0);
  EXPECT_EQ(tally.mismatches, 0);
  EXPECT_EQ(tally.sentRight, kThreads * kCallsPerThread / 2);
  EXPECT_EQ(tally.receivedRight, kThreads * kCallsPerThread / 2);
  EXPECT_EQ(server.Requests().size(), std::size_t{kThreads * kCallsPerThread});
}

}  // namespace
}  // namespace eolvestra::test
