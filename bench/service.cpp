// Service figures: the library through its C interface against bare libcurl, both talking
// to the same loopback server in the same run. The peak-memory figures run one call in a
// fresh child process (this program started again with --peak-child), so nothing the
// server or the other figures hold counts against the call.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "BenchClient.h"
#include "BenchFolder.h"
#include "BenchServer.h"
#include "ChildRun.h"
#include "eOlvestraSOAP/eOlvestraSOAP.h"

namespace eolvestra::bench {
namespace {

constexpr std::size_t kDocumentSize = std::size_t{64} << 20;
constexpr std::int32_t kDocId = 42;
constexpr std::string_view kBoundary = "----=_Part_bench";

// The answer to receiveDocument: the envelope part, then the document part. These are its
// Content-Type and the octets before and after the document.
std::string ReceiveContentType() {
  return "multipart/related; type=\"text/xml\"; start=\"<env>\"; boundary=\"" +
         std::string(kBoundary) + "\"";
}
std::string ReceiveBodyHead() {
  const std::string delimiter = "--" + std::string(kBoundary);
  return delimiter +
         "\r\nContent-Type: text/xml; charset=UTF-8\r\n"
         "Content-Transfer-Encoding: binary\r\nContent-Id: <env>\r\n\r\n" +
         SoapAnswerEnvelope("receiveDocument", "") + "\r\n" + delimiter +
         "\r\nContent-Type: application/octet-stream\r\n"
         "Content-Transfer-Encoding: binary\r\nContent-Id: <doc>\r\n\r\n";
}
std::string ReceiveBodyTail() {
  return "\r\n--" + std::string(kBoundary) + "--\r\n";
}

std::string ReceiveAnswer(const std::string& document) {
  std::string body = ReceiveBodyHead();
  body.reserve(body.size() + document.size() + kBoundary.size() + 16);
  body += document;
  body += ReceiveBodyTail();
  return HttpAnswer(ReceiveContentType(), body);
}

// What every service figure shares, built once.
struct World {
  World();
  ~World() { eolv_Release(func); }

  std::string document = Octets(kDocumentSize);
  std::string versionAnswer =
      HttpAnswer("text/xml; charset=utf-8", SoapAnswerEnvelope("version", "1.0.0"));
  std::string sendAnswer =
      HttpAnswer("text/xml; charset=utf-8", SoapAnswerEnvelope("sendDocument", "4711"));
  std::string otherAnswer = HttpAnswer("text/xml; charset=utf-8", SoapAnswerEnvelope("call", "ok"));
  std::string receiveAnswer = ReceiveAnswer(document);
  BenchServer server{[this](std::string_view action) -> const std::string& {
    if (action == "version") return versionAnswer;
    if (action == "sendDocument") return sendAnswer;
    if (action == "receiveDocument") return receiveAnswer;
    return otherAnswer;
  }};
  TempFolder folder;
  std::filesystem::path sendFile = folder.Path() / "outgoing.bin";
  std::filesystem::path receiveFile = folder.Path() / "received.bin";
  std::filesystem::path curlFile = folder.Path() / "curl.bin";
  eOlvestraFunc* func = nullptr;
};

std::string Version(eOlvestraFunc* func) {
  char16_t* result = nullptr;
  std::string failure = Failure(eOlvestraFunc_version(func, &result));
  eolv_FreeString(result);
  return failure;
}

std::string SendFile(eOlvestraFunc* func, const std::filesystem::path& file) {
  char16_t* result = nullptr;
  std::string failure =
      Failure(eOlvestraFunc_sendDocumentFN(func, Wide(file.string()).c_str(), u"0", &result));
  if (failure.empty() && Narrow(result) != "4711") failure = "unexpected result of sendDocument";
  eolv_FreeString(result);
  return failure;
}

std::string ReceiveFile(eOlvestraFunc* func, const std::filesystem::path& file) {
  return Failure(eOlvestraFunc_receiveDocumentFN(func, kDocId, Wide(file.string()).c_str()));
}

World::World() {
  { std::ofstream(sendFile, std::ios::binary) << document; }
  func = Connect(server.HostPort());
  // One call of each kind, checked, so the baselines can replay what the library sent.
  std::string failure = Version(func);
  if (failure.empty()) failure = ReceiveFile(func, receiveFile);
  if (failure.empty() && ReadFile(receiveFile) != document) {
    failure = "the received document differs from the one served";
  }
  if (failure.empty()) failure = SendFile(func, sendFile);
  if (!failure.empty()) throw std::runtime_error("warm-up call failed: " + failure);
}

World& TheWorld() {
  static World world;
  return world;
}

// The large document, sent block by block so that no process holds it whole.
constexpr std::uint64_t kLargeBlock = std::uint64_t{1} << 20;
std::uint64_t LargeSize() {
  const char* mib = std::getenv("EOLV_BENCH_LARGE_MIB");  // a smaller size for a quick look
  return (mib && *mib ? std::strtoull(mib, nullptr, 10) : 1024) * kLargeBlock;
}

struct LargeWorld {
  std::string block = Octets(kLargeBlock);
  RepeatedAnswer answer{HttpHead(ReceiveContentType(), ReceiveBodyHead().size() + LargeSize() +
                                                           ReceiveBodyTail().size()) +
                            ReceiveBodyHead(),
                        block, LargeSize() / kLargeBlock, ReceiveBodyTail()};
  std::string otherAnswer =
      HttpAnswer("text/xml; charset=utf-8", SoapAnswerEnvelope("version", "1.0.0"));
  BenchServer server{
      [this](std::string_view) -> const std::string& { return otherAnswer; },
      [this](std::string_view action) { return action == "receiveDocument" ? &answer : nullptr; }};
  TempFolder folder;
  std::filesystem::path file = folder.Path() / "large.bin";

  // Whether `path` holds the document the server sends, block by block.
  bool Holds(const std::filesystem::path& path) const {
    std::error_code error;
    if (std::filesystem::file_size(path, error) != LargeSize() || error) return false;
    std::ifstream in(path, std::ios::binary);
    std::string expected = block, got(block.size(), '\0');
    for (std::uint64_t n = 0; n < answer.count; ++n) {
      StampBlock(expected, n);
      if (!in.read(got.data(), static_cast<std::streamsize>(got.size())) || got != expected) {
        return false;
      }
    }
    return true;
  }
};

LargeWorld& TheLargeWorld() {
  static LargeWorld world;
  return world;
}

// ---- bare libcurl ------------------------------------------------------------------------

Replay Captured(std::string_view action) {
  World& world = TheWorld();
  Request request = world.server.Captured(action);
  if (request.head.empty()) throw std::runtime_error("no captured request");
  return ReplayOf(request, world.server.HostPort());
}

// ---- the figures -------------------------------------------------------------------------

void Run(benchmark::State& state, const std::function<std::string()>& call) {
  for (auto _ : state) {
    std::string failure = call();
    if (!failure.empty()) {
      state.SkipWithError(failure.c_str());
      break;
    }
  }
}

void VersionLibrary(benchmark::State& state) {
  World& world = TheWorld();
  Run(state, [&] { return Version(world.func); });
  state.SetItemsProcessed(state.iterations());
}

void VersionCurl(benchmark::State& state) {
  Replay replay = Captured("version");
  BareCurl curl(replay.url, replay.headers);
  Sink sink;
  Run(state, [&] {
    sink.memory.clear();
    return curl.Post(replay.body, sink);
  });
  state.SetItemsProcessed(state.iterations());
}

void SendLibrary(benchmark::State& state) {
  World& world = TheWorld();
  Run(state, [&] { return SendFile(world.func, world.sendFile); });
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kDocumentSize));
}

void SendCurl(benchmark::State& state) {
  World& world = TheWorld();
  BareCurl curl("http://" + world.server.HostPort() + "/",
                {"Content-Type: application/octet-stream", "SOAPAction: \"sendDocument\"",
                 "Expect:", "Accept:"});
  Sink sink;
  Run(state, [&] {
    sink.memory.clear();
    return curl.PostFile(world.sendFile, sink);
  });
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kDocumentSize));
}

// What the library's own work comes to beside the one read of the file it must make: the
// same file read into memory by plain read calls, then the bare POST of it.
void SendCurlFromFile(benchmark::State& state) {
  World& world = TheWorld();
  BareCurl curl("http://" + world.server.HostPort() + "/",
                {"Content-Type: application/octet-stream", "SOAPAction: \"sendDocument\"",
                 "Expect:", "Accept:"});
  Sink sink;
  Run(state, [&] {
    std::string octets = ReadFile(world.sendFile);
    sink.memory.clear();
    return curl.Post(octets, sink);
  });
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kDocumentSize));
}

void ReceiveLibrary(benchmark::State& state) {
  World& world = TheWorld();
  Run(state, [&] { return ReceiveFile(world.func, world.receiveFile); });
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kDocumentSize));
}

// The answer stored in a file as curl's own tool would (no parsing, no sync).
std::string CurlToFile(BareCurl& curl, std::string_view request,
                       const std::filesystem::path& file) {
  Sink sink;
  sink.fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (sink.fd < 0) return std::string("cannot create ") + file.string();
  std::string failure = curl.Post(request, sink);
  if (::close(sink.fd) != 0 && failure.empty()) failure = "close failed";
  return sink.failed && failure.empty() ? std::string("write failed") : failure;
}

void ReceiveCurl(benchmark::State& state) {
  World& world = TheWorld();
  Replay replay = Captured("receiveDocument");
  BareCurl curl(replay.url, replay.headers);
  Run(state, [&] { return CurlToFile(curl, replay.body, world.curlFile); });
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kDocumentSize));
}

// Bare curl asking `hostPort` for its receiveDocument answer.
std::string CurlReceive(const std::string& hostPort, const std::filesystem::path& file) {
  BareCurl curl(
      "http://" + hostPort + "/",
      {"Content-Type: text/xml", "SOAPAction: \"receiveDocument\"", "Expect:", "Accept:"});
  return CurlToFile(curl, "<receiveDocument/>", file);
}

// ---- peak memory in a child process ------------------------------------------------------

std::uint64_t StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(field);
  while (std::getline(status, line)) {
    if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') {
      return std::strtoull(line.c_str() + n + 1, nullptr, 10);
    }
  }
  return 0;
}

// Child: one call (the library's "send" or "receive", or bare curl's "curl-receive"); prints
// the resident memory before it and the peak during it, in bytes, and its time in seconds.
int PeakChild(const std::string& mode, const std::string& hostPort, const std::string& file) {
  try {
    const bool bare = mode == "curl-receive";
    eOlvestraFunc* func = bare ? nullptr : Connect(hostPort);
    std::string failure = bare ? "" : Version(func);  // libraries loaded, connection open
    // Resets the peak to the current size, so the peak seen after is this call's alone.
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    std::uint64_t before = StatusKiB("VmRSS");
    std::uint64_t hwmBefore = StatusKiB("VmHWM");
    if (hwmBefore > before) before = hwmBefore;  // reset refused: measure from the old peak
    const auto start = std::chrono::steady_clock::now();
    if (failure.empty()) {
      failure = bare             ? CurlReceive(hostPort, file)
                : mode == "send" ? SendFile(func, file)
                                 : ReceiveFile(func, file);
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::uint64_t peak = StatusKiB("VmHWM");
    if (func) eolv_Release(func);
    if (!failure.empty()) {
      std::fprintf(stderr, "%s\n", failure.c_str());
      return 1;
    }
    std::printf("%llu %llu %.6f\n", static_cast<unsigned long long>(before * 1024),
                static_cast<unsigned long long>(peak * 1024), took.count());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

// Runs this program again as a child for one call against `hostPort`.
bool RunChild(const std::string& mode, const std::string& hostPort,
              const std::filesystem::path& file, ChildFigures& figures, std::string& error) {
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  return RunFigures({self, "--peak-child", mode, hostPort, file.string()}, figures, error);
}

void Peak(benchmark::State& state, const std::string& mode) {
  World& world = TheWorld();
  ChildFigures figures;
  std::string error;
  for (auto _ : state) {
    if (!RunChild(mode, world.server.HostPort(),
                  mode == "send" ? world.sendFile : world.receiveFile, figures, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  const double extra = figures.Growth();
  state.counters["peak_bytes"] = extra;
  state.counters["size_bytes"] = static_cast<double>(kDocumentSize);
  state.counters["peak_per_size"] = extra / static_cast<double>(kDocumentSize);
}

void PeakSend(benchmark::State& state) {
  Peak(state, "send");
}
void PeakReceive(benchmark::State& state) {
  Peak(state, "receive");
}

// The large document into a file, each call in a fresh child that times itself and reports
// its peak memory growth; the library's file is checked octet for octet after each call.
void LargeReceive(benchmark::State& state, const std::string& mode) {
  LargeWorld& world = TheLargeWorld();
  double growth = 0;
  std::string error;
  for (auto _ : state) {
    ChildFigures figures;
    if (!RunChild(mode, world.server.HostPort(), world.file, figures, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    state.SetIterationTime(figures.seconds);
    growth = std::max(growth, figures.Growth());
    const bool received = mode != "receive" || world.Holds(world.file);
    std::filesystem::remove(world.file);
    if (!received) {
      state.SkipWithError("the received document differs from the one served");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(LargeSize()));
  state.counters["peak_bytes"] = growth;
  state.counters["size_bytes"] = static_cast<double>(LargeSize());
}

void LargeReceiveLibrary(benchmark::State& state) {
  LargeReceive(state, "receive");
}
void LargeReceiveCurl(benchmark::State& state) {
  LargeReceive(state, "curl-receive");
}

// ---- the same calls through the Windows DLLs under Wine ---------------------------------

// Each call in a fresh Windows process that times itself and reports its working set: the
// DLL through its vtable (bench/windows/WineHost.cpp), or bare libcurl or plain Winsock
// (bench/windows/BareHost.cpp), all in the same prefix against the same server.
void WineCall(benchmark::State& state, const std::string& arch, const std::string& kind,
              const std::string& mode) {
  WineBuild build;
  if (!FindWineBuild(arch, build)) {
    state.SkipWithError(kNoWine);
    return;
  }
  World& world = TheWorld();
  const std::filesystem::path& file = mode == "send" ? world.sendFile : world.receiveFile;
  std::vector<std::string> command = {"/usr/bin/env", "WINEPREFIX=" + build.prefix, build.loader};
  if (kind == "dll") {
    command.push_back(build.folder + "/bench/windows/WineHost.exe");
    command.push_back(WinePath(build.folder + "/eOlvestraSOAP.dll"));
  } else {
    command.push_back(build.folder + "/bench/windows/BareHost.exe");
    command.push_back(kind);
  }
  command.insert(command.end(), {world.server.HostPort(), mode, WinePath(file)});
  ChildFigures worst;
  std::string error;
  for (auto _ : state) {
    ChildFigures figures;
    if (!RunFigures(command, figures, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    state.SetIterationTime(figures.seconds);
    if (figures.Growth() >= worst.Growth()) worst = figures;
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kDocumentSize));
  state.counters["peak_bytes"] = worst.Growth();
  state.counters["before_bytes"] = static_cast<double>(worst.before);
  state.counters["size_bytes"] = static_cast<double>(kDocumentSize);
}

}  // namespace
}  // namespace eolvestra::bench

using namespace eolvestra::bench;

namespace {

using Figure = void (*)(benchmark::State&);
using Registered = benchmark::internal::Benchmark;

// Each group is a figure with its baselines, run one after the other; bench/run.sh runs this
// program once per round and takes each ratio within a round. Odd rounds run a group the
// other way round, so that going first or last favours neither side.
void RegisterGroups(bool reversed) {
  const auto timed = [](Registered* b) { b->UseRealTime()->Unit(benchmark::kMillisecond); };
  const auto once = [](Registered* b) {
    b->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
  };
  struct Member {
    std::string name;
    std::function<void(benchmark::State&)> figure;
    std::function<void(Registered*)> shape;
  };
  std::vector<std::vector<Member>> groups = {
      {{"version/library", VersionLibrary, [](Registered* b) { b->UseRealTime(); }},
       {"version/curl", VersionCurl, [](Registered* b) { b->UseRealTime(); }}},
      {{"sendDocumentFN/library", SendLibrary, timed},
       {"sendDocumentFN/curl", SendCurl, timed},
       {"sendDocumentFN/curl_file_read", SendCurlFromFile, timed}},
      {{"receiveDocumentFN/library", ReceiveLibrary, timed},
       {"receiveDocumentFN/curl", ReceiveCurl, timed}},
      {{"peak/sendDocumentFN", PeakSend, [](Registered* b) { b->Iterations(1)->UseRealTime(); }}},
      {{"peak/receiveDocumentFN", PeakReceive,
        [](Registered* b) { b->Iterations(1)->UseRealTime(); }}},
      {{"receiveDocumentFN_1GiB/library", LargeReceiveLibrary, once},
       {"receiveDocumentFN_1GiB/curl", LargeReceiveCurl, once}},
  };
  // Three processes of each kind a round: Wine's start-up is outside the timed call.
  const auto wine = [](Registered* b) {
    b->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
  };
  for (const auto& [arch, label] : {std::pair{"X86", "wine32"}, std::pair{"X64", "wine64"}}) {
    for (const std::string mode : {"send", "receive"}) {
      std::vector<Member> group;
      // The DLL commits a received file durably: beside bare curl writing straight into the
      // target, bare curl also writing a new file, flushing it and moving it over the target.
      std::vector<std::string> kinds = {"dll", "curl", "winsock"};
      if (mode == "receive") kinds.push_back("curl-durable");
      for (const std::string& kind : kinds) {
        group.push_back({std::string(label) + "/" + mode + "DocumentFN/" + kind,
                         [arch = std::string(arch), kind, mode](benchmark::State& state) {
                           WineCall(state, arch, kind, mode);
                         },
                         wine});
      }
      groups.push_back(std::move(group));
    }
  }
  for (auto& group : groups) {
    if (reversed) std::reverse(group.begin(), group.end());
    for (auto& member : group) {
      member.shape(benchmark::RegisterBenchmark(member.name.c_str(), member.figure));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string_view(argv[1]) == "--peak-child") {
    return PeakChild(argv[2], argv[3], argv[4]);
  }
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const char* round = std::getenv("EOLV_BENCH_ROUND");
  RegisterGroups(round && std::atoi(round) % 2 == 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  try {
    benchmark::RunSpecifiedBenchmarks();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_service: %s\n", e.what());
    return 1;
  }
  benchmark::Shutdown();
  curl_global_cleanup();
  return 0;
}
