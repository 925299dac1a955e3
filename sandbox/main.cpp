// eolvestra-sandbox: a local reference implementation of the document-exchange service.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <iostream>
#include <mutex>
#include <thread>

#include "HttpServer.h"
#include "Options.h"
#include "Seed.h"
#include "Service.h"
#include "Store.h"

namespace {

using namespace eolvestra::sandbox;

constexpr const char* kName = "eolvestra-sandbox";

// Runs the server until it stops and returns the exit code. The signals must already be blocked in
// the calling thread, since sigwait needs that. Failures at start-up leave as exceptions, which
// main turns into exit code 1.
int Serve(const Options& o, const sigset_t& stopSignals) {
  Store store(o.db);
  // A demo password is harmless on loopback only.
  bool demoUsers = o.demoUsers && IsLoopback(o.host);
  SeedDemoData(store, demoUsers);
  if (o.demoUsers && !demoUsers) {
    std::cerr << kName << ": not creating the demo users on a non-loopback address\n";
  }
  for (const UserEntry& entry : o.users) AddUserEntry(store, entry);

  Service service(store, std::string(kName) + " " + EOLV_SANDBOX_VERSION, o.sessionTtlSeconds);
  std::mutex logMutex;
  ServerOptions serverOptions{EOLV_SANDBOX_NAMESPACE, o.tlsCert, o.tlsKey, nullptr, o.faults};
  if (!o.quiet) {
    // The lock keeps lines from different threads whole. The mutex is captured by reference, so it
    // is declared before the server and outlives it.
    serverOptions.log = [&logMutex](std::string_view line) {
      std::lock_guard lock(logMutex);
      std::cerr << line << '\n';
    };
  }
  HttpServer server(service, serverOptions);
  int port = server.Bind(o.host, o.port);
  // An IPv6 host is bracketed to set it apart from the port: "::1" with port 8443 prints as
  // "[::1]:8443". The port is the one Bind returned, and endl flushes the line at once even into a
  // pipe.
  std::cout << "listening on "
            << (o.host.find(':') != std::string::npos ? "[" + o.host + "]" : o.host) << ":" << port
            << std::endl;

  std::thread waiter([&] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.Stop();
  });
  server.Run();
  // SIGTERM is blocked in the waiter too, so this can only end its sigwait, not the process.
  pthread_kill(waiter.native_handle(), SIGTERM);  // wakes the waiter if Run ended by itself
  waiter.join();
  std::cerr << kName << ": stopped\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    options = ParseOptions(argc, argv, EOLV_SANDBOX_DEFAULT_LISTEN);
  } catch (const UnreadableFile& e) {
    std::cerr << kName << ": " << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << kName << ": " << e.what() << "\nTry '" << kName << " --help'.\n";
    return 2;
  }
  if (options.help) {
    std::cout << kUsage;
    return 0;
  }
  if (options.version) {
    std::cout << kName << " " << EOLV_SANDBOX_VERSION << "\n";
    return 0;
  }
  // Blocked before any thread exists, so every thread inherits the mask and only the
  // waiter receives them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // Writing to a connection the client has closed then returns an error instead of ending the
  // process.
  signal(SIGPIPE, SIG_IGN);
  try {
    return Serve(options, stopSignals);
  } catch (const std::exception& e) {
    std::cerr << kName << ": " << e.what() << "\n";
    return 1;
  }
}
