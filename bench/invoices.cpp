// The everyday workload: many small invoices (5 to 20 KiB) sent and then received through
// the C interface, against bare libcurl making the same requests on one kept-alive
// connection, all against one loopback server. The received invoices go into a folder on a
// real disk (EOLV_BENCH_DISK_DIR, else /var/tmp), where the library syncs each file and its
// folder before it reports success; one baseline writes plainly, the other also syncs the
// file, renames it into place and syncs the folder, so the row shows what durability costs.
// Each figure is the cost per invoice (a send and a receive) at 100, 1,000 and 10,000.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "BenchClient.h"
#include "BenchFolder.h"
#include "BenchServer.h"

namespace eolvestra::bench {
namespace {

constexpr std::size_t kKinds = 64;  // distinct invoices, used in turn
constexpr std::int32_t kFirstId = 1000000;  // seven digits, so every request has one length

// A fresh folder on the disk.
TempFolder DiskFolder() {
  const char* dir = std::getenv("EOLV_BENCH_DISK_DIR");
  const std::string base = dir && *dir ? dir : "/var/tmp";
  std::filesystem::create_directories(base);
  return TempFolder(base);
}

// Invoice `kind`: XML-like text of 5 to 20 KiB.
std::string Invoice(std::size_t kind) {
  const std::size_t size = 5 * 1024 + kind * (15 * 1024) / (kKinds - 1);
  std::string out = "<?xml version=\"1.0\"?><invoice number=\"" + std::to_string(kind) + "\">";
  while (out.size() + 40 < size) out += "<line><item>12345678</item><eur>9.99</eur></line>";
  out.resize(size - 10, ' ');
  return out + "</invoice>";
}

std::string ReceiveAnswer(const std::string& invoice) {
  const std::string boundary = "----=_Part_invoice";
  const std::string d = "--" + boundary;
  return HttpAnswer("multipart/related; type=\"text/xml\"; start=\"<env>\"; boundary=\"" +
                        boundary + "\"",
                    d + "\r\nContent-Type: text/xml; charset=UTF-8\r\nContent-Id: <env>\r\n\r\n" +
                        SoapAnswerEnvelope("receiveDocument", "") + "\r\n" + d +
                        "\r\nContent-Type: application/octet-stream\r\nContent-Id: <doc>\r\n\r\n" +
                        invoice + "\r\n" + d + "--\r\n");
}

// The docid of a receiveDocument request's body.
std::int64_t DocId(std::string_view body) {
  const std::size_t at = body.find("docid>");
  return at == std::string_view::npos ? -1 : std::strtoll(body.data() + at + 6, nullptr, 10);
}

struct InvoiceWorld {
  InvoiceWorld();
  ~InvoiceWorld() { eolv_Release(func); }

  std::vector<std::string> invoices;
  std::vector<std::string> answers;
  std::string sendAnswer =
      HttpAnswer("text/xml; charset=utf-8", SoapAnswerEnvelope("sendDocument", "4711"));
  std::string otherAnswer = HttpAnswer("text/xml; charset=utf-8", SoapAnswerEnvelope("call", "ok"));
  BenchServer server{
      [this](std::string_view action) -> const std::string& {
        return action == "sendDocument" ? sendAnswer : otherAnswer;
      },
      {},
      [this](std::string_view action, std::string_view body) -> const std::string* {
        if (action != "receiveDocument") return nullptr;
        const std::int64_t id = DocId(body);
        return id < 0 ? nullptr : &answers[static_cast<std::size_t>(id) % kKinds];
      }};
  TempFolder sendFolder;  // what is sent is read from memory-backed files
  std::vector<std::filesystem::path> sendFiles;
  eOlvestraFunc* func = nullptr;
  // The library's own requests, cut where the invoice and the docid go.
  std::string sendHead, sendTail, receiveBody;
  Replay sendReplay, receiveReplay;
};

InvoiceWorld::InvoiceWorld() {
  for (std::size_t kind = 0; kind < kKinds; ++kind) {
    invoices.push_back(Invoice(kind));
    answers.push_back(ReceiveAnswer(invoices.back()));
    sendFiles.push_back(sendFolder.Path() / ("invoice" + std::to_string(kind) + ".xml"));
    std::ofstream(sendFiles.back(), std::ios::binary) << invoices.back();
  }
  func = Connect(server.HostPort());
  const TempFolder warm = DiskFolder();
  char16_t* result = nullptr;
  std::string failure =
      Failure(eOlvestraFunc_sendDocumentFN(func, Wide(sendFiles[0].string()).c_str(), u"0", &result));
  eolv_FreeString(result);
  const std::filesystem::path received = warm.Path() / "warm.xml";
  if (failure.empty()) {
    failure = Failure(
        eOlvestraFunc_receiveDocumentFN(func, kFirstId, Wide(received.string()).c_str()));
  }
  if (failure.empty() && ReadFile(received) != invoices[kFirstId % kKinds]) {
    failure = "the received invoice differs from the one served";
  }
  if (!failure.empty()) throw std::runtime_error("warm-up call failed: " + failure);
  sendReplay = ReplayOf(server.Captured("sendDocument"), server.HostPort());
  receiveReplay = ReplayOf(server.Captured("receiveDocument"), server.HostPort());
  const std::size_t at = sendReplay.body.find(invoices[0]);
  if (at == std::string::npos || receiveReplay.body.find(std::to_string(kFirstId)) == std::string::npos) {
    throw std::runtime_error("the captured requests do not hold the invoice and the docid");
  }
  sendHead = sendReplay.body.substr(0, at);
  sendTail = sendReplay.body.substr(at + invoices[0].size());
}

InvoiceWorld& TheWorld() {
  static InvoiceWorld world;
  return world;
}

// ---- one invoice each way, four ways ----------------------------------------------------

std::filesystem::path Target(const std::filesystem::path& folder, std::size_t n) {
  return folder / ("invoice" + std::to_string(n) + ".xml");
}

struct Library {
  InvoiceWorld& w;
  std::string Send(std::size_t n) {
    char16_t* result = nullptr;
    std::string failure = Failure(eOlvestraFunc_sendDocumentFN(
        w.func, Wide(w.sendFiles[n % kKinds].string()).c_str(), u"0", &result));
    if (failure.empty() && Narrow(result) != "4711") failure = "unexpected result of sendDocument";
    eolv_FreeString(result);
    return failure;
  }
  std::string Receive(std::size_t n, const std::filesystem::path& folder) {
    return Failure(eOlvestraFunc_receiveDocumentFN(w.func, kFirstId + static_cast<std::int32_t>(n),
                                                   Wide(Target(folder, n).string()).c_str()));
  }
};

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t wrote = ::write(fd, data.data(), data.size());
    if (wrote <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

// Bare curl on one kept-alive connection: the library's request octets with this invoice or
// this docid, the invoice read from its file as the library reads it.
class Bare {
 public:
  Bare(InvoiceWorld& world, bool sync) : w(world), durable(sync) {}

 private:
  InvoiceWorld& w;
  const bool durable;  // sync the file, rename it into place, sync the folder
  BareCurl sender{w.sendReplay.url, w.sendReplay.headers};
  BareCurl receiver{w.receiveReplay.url, w.receiveReplay.headers};
  Sink sink;
  std::string body;

 public:
  std::string Send(std::size_t n) {
    body.assign(w.sendHead).append(ReadFile(w.sendFiles[n % kKinds])).append(w.sendTail);
    sink.memory.clear();
    return sender.Post(body, sink);
  }

  std::string Receive(std::size_t n, const std::filesystem::path& folder) {
    body = w.receiveReplay.body;
    const std::string id = std::to_string(kFirstId), wanted = std::to_string(kFirstId + n);
    body.replace(body.find(id), id.size(), wanted);
    sink.memory.clear();
    if (std::string failure = receiver.Post(body, sink); !failure.empty()) return failure;
    const std::filesystem::path target = Target(folder, n);
    const std::filesystem::path written = durable ? std::filesystem::path(target.string() + ".part") : target;
    const int fd = ::open(written.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return "cannot create " + written.string();
    bool ok = WriteAll(fd, sink.memory) && (!durable || ::fsync(fd) == 0);
    ok = ::close(fd) == 0 && ok;
    if (ok && durable) {
      const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ok = ::rename(written.c_str(), target.c_str()) == 0 && dir >= 0 && ::fsync(dir) == 0;
      if (dir >= 0) ::close(dir);
    }
    return ok ? std::string() : "writing " + target.string() + " failed";
  }
};

// `count` invoices sent, then received into a fresh folder on the disk; empty on success.
template <typename Client>
std::string Batch(Client& client, std::size_t count, double& seconds) {
  const TempFolder folder = DiskFolder();
  ::sync();  // what the last batch left to the disk (the files it removed) is not this one's
  const auto start = std::chrono::steady_clock::now();
  std::string failure;
  for (std::size_t n = 0; n < count && failure.empty(); ++n) failure = client.Send(n);
  for (std::size_t n = 0; n < count && failure.empty(); ++n) failure = client.Receive(n, folder.Path());
  seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return failure;
}

// state.range(0) invoices, by the library and both baselines in turn, state.range(1) times
// over, each turn (and each round of bench/run.sh) in the other order: the disk, shared and slow, changes speed within
// seconds, and every side must meet it alike. Counters: microseconds per invoice.
void Workload(benchmark::State& state) {
  InvoiceWorld& world = TheWorld();
  Library library{world};
  Bare durable(world, true), plain(world, false);
  const auto count = static_cast<std::size_t>(state.range(0));
  const auto turns = static_cast<int>(state.range(1));
  double seconds[3] = {0, 0, 0};
  const char* round = std::getenv("EOLV_BENCH_ROUND");  // odd rounds start the other way
  const int first = round ? std::atoi(round) % 2 : 0;
  for (auto _ : state) {
    for (int turn = 0; turn < turns; ++turn) {
      for (int k = 0; k < 3; ++k) {
        const int who = (turn + first) % 2 == 0 ? k : 2 - k;
        std::string failure = who == 0   ? Batch(library, count, seconds[0])
                              : who == 1 ? Batch(durable, count, seconds[1])
                                         : Batch(plain, count, seconds[2]);
        if (!failure.empty()) {
          state.SkipWithError(failure.c_str());
          return;
        }
      }
    }
  }
  const double invoices = static_cast<double>(count) * turns * static_cast<double>(state.iterations());
  state.counters["library_us"] = seconds[0] * 1e6 / invoices;
  state.counters["curl_durable_us"] = seconds[1] * 1e6 / invoices;
  state.counters["curl_us"] = seconds[2] * 1e6 / invoices;
}

}  // namespace
}  // namespace eolvestra::bench

int main(int argc, char** argv) {
  using namespace eolvestra::bench;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  benchmark::RegisterBenchmark("invoices", Workload)
      ->Args({100, 10})
      ->Args({1000, 3})
      ->Args({10000, 1})
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  try {
    benchmark::RunSpecifiedBenchmarks();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_invoices: %s\n", e.what());
    return 1;
  }
  benchmark::Shutdown();
  curl_global_cleanup();
  return 0;
}
