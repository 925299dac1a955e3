#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/base/TextEncoding.h"
#include "platform/soap/SoapHttp.h"
#include "platform/soap/SoapTrace.h"

// The library-wide state: what every object of the process shares, from load until unload.
// It lives in one object behind one lock; Reset() puts it back to its load values.
//
// Everything else that is process-wide, all of it kept by the layer that needs it:
// - the 8-bit code page: platform/os/AnsiText.cpp (eolv_SetCodePage), its own reader-writer
//   lock, since every text conversion reads it;
// - the message handler that stands in for the message box: platform/os/Messages.cpp
//   (eolv_SetMessageHandler);
// - the registration of the service interface with the SOAP runtime:
//   EOlvestraRegistration() in service/EOlvestra.cpp, made once and never changed;
// - the live automation objects: platform/base/AutoObject.cpp;
// - the one-time set-up of libxml2 and libcurl: platform/xml/XmlDom.cpp,
//   platform/soap/SoapHttp.cpp;
// - on Windows, the loaded type information (surface/com/ComServer.cpp) and the deployment
//   settings read once at the first object (surface/com/DeploymentSettings.cpp);
// - the build settings (hosts, namespace, coding suffix, default code page): constants in
//   BuildSettings.h, and the version texts of surface/DiagnosticsExports.cpp.
// Per thread, not shared: the error record and the last failure's detail, in the thread's
// records of platform/os/ThreadState.h (kept by platform/base/AutoObject.cpp and
// platform/base/Failure.cpp); the time-stamp cache of service/UParseSOAPAtt.cpp; the
// temporary-name generator of platform/os/FileStaging.cpp and the staging tag of
// platform/os/FileStagingPosix.cpp; the inflater choice of platform/zip/ZipArchive.cpp.
namespace eolvestra {

class TSOAPAtt;

inline constexpr long kDefaultConnectTimeoutSeconds = 30;
inline constexpr long kDefaultStallTimeoutSeconds = 60;

// Progress of the running transfer. Totals are 0 while unknown; speeds are octets per
// second over sent plus received octets (current: over the last second or so).
struct TransferProgress {
  std::uint64_t sent = 0;
  std::uint64_t sendTotal = 0;
  std::uint64_t received = 0;
  std::uint64_t receiveTotal = 0;
  double currentSpeed = 0;
  double overallSpeed = 0;
};

// Called on the calling thread during a transfer; returning false cancels it.
using ProgressHandler = std::function<bool(const TransferProgress&)>;

// A new member needs only its load value here: Reset() starts from a fresh object.
struct LibraryStateValues {
  AnsiString sessionGuid;      // sent as `guid`, widened
  AnsiString endpointAddress;  // empty: the default service URL
  bool useSSL = false;
  bool useTest = false;
  std::string productionHost;  // overrides of the build's hosts (ASCII); empty: the build's
  std::string testHost;
  HttpSettings http{std::chrono::seconds(kDefaultConnectTimeoutSeconds),
                    std::chrono::seconds(kDefaultStallTimeoutSeconds),
                    {},
                    {}};
  ProgressHandler progress;
  TraceHandler trace;      // the host's handler; empty: none
  TraceHandler traceFile;  // the trace file's writer; empty: none
  TraceOptions traceOptions;
  std::unique_ptr<TSOAPAtt> transport;  // made by the first call
};

class LibraryState {
 public:
  // The state with its lock held for as long as this lives. The lock is recursive: a
  // message or progress handler running inside a call may read the state.
  class Locked {
   public:
    Locked();
    LibraryStateValues* operator->() const { return values_; }
    LibraryStateValues& operator*() const { return *values_; }

   private:
    std::unique_lock<std::recursive_mutex> lock_;
    LibraryStateValues* values_;
  };

  static Locked Lock() { return Locked(); }

  // Load values for the whole state, the transport gone, and the build's code page. For
  // tests between cases; waits for a running call.
  static void Reset();
};

}  // namespace eolvestra
