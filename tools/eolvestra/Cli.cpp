#include "Cli.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "Errors.h"
#include "Help.h"
#include "Options.h"
#include "Output.h"
#include "Password.h"
#include "Progress.h"
#include "Runner.h"
#include "Session.h"
#include "StandardFiles.h"
#include "Text.h"

namespace eolvestra::cli {
namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr int kInterrupted = 130;
constexpr const char* kMask = "********";  // as the trace shows a secret

// What a message box would show goes to standard error, on a line of its own; while a
// login runs it is held, so that a failed login reports it once, with its cause.
class Messages {
 public:
  // The library gets this object's address as context, so the object may not be copied and must
  // stay alive until the destructor has removed the handler.
  explicit Messages(TransferMonitor& monitor) : monitor_(monitor) {
    eolv_SetMessageHandler(&Messages::Show, this);
  }
  ~Messages() { eolv_SetMessageHandler(nullptr, nullptr); }
  Messages(const Messages&) = delete;
  Messages& operator=(const Messages&) = delete;

  void Hold() { holding_ = true; }
  // Prints what was held.
  void Release() {
    holding_ = false;
    for (const std::string& text : std::exchange(held_, {})) Print(text);
  }
  // Hands what was held over instead of printing it.
  std::string TakeHeld() {
    // Ends the holding as well, so that messages after a failed login are printed directly again.
    // Two held messages A and B come back as "A; B", none as an empty string.
    holding_ = false;
    std::string joined;
    for (const std::string& text : std::exchange(held_, {})) {
      joined += (joined.empty() ? "" : "; ") + text;
    }
    return joined;
  }

 private:
  static void Show(const char16_t* text, void* context) {
    auto* self = static_cast<Messages*>(context);
    // A null text counts as an empty message. Trailing line ends are dropped because Print adds
    // exactly one.
    std::string line = text == nullptr ? std::string() : ToUtf8(text);
    while (!line.empty() && line.back() == '\n') line.pop_back();
    if (self->holding_) {
      self->held_.push_back(std::move(line));
    } else {
      self->Print(line);
    }
  }
  void Print(const std::string& text) {
    // The transfer display shares standard error, so its line is cleared first. Standard output is
    // flushed so that earlier outputs appear before the message when both streams go to one place.
    monitor_.ClearLine();
    std::cout.flush();
    std::fputs((text + '\n').c_str(), stderr);
  }

  TransferMonitor& monitor_;
  bool holding_ = false;
  std::vector<std::string> held_;
};

// -v: the trace on standard error, each line behind "* ", "> " or "< ", as curl shows it.
class VerboseTrace {
 public:
  VerboseTrace(TransferMonitor& monitor, bool on) : monitor_(monitor), on_(on) {
    if (on_) eolv_SetTraceHandler(&VerboseTrace::Write, this);
  }
  ~VerboseTrace() {
    // The handler is removed only if this object set it.
    if (on_) eolv_SetTraceHandler(nullptr, nullptr);
  }
  VerboseTrace(const VerboseTrace&) = delete;
  VerboseTrace& operator=(const VerboseTrace&) = delete;

 private:
  static void Write(std::int32_t kind, const char* data, std::size_t length, void* context) {
    auto* self = static_cast<VerboseTrace*>(context);
    const char* prefix = kind == EOLV_TRACE_REQUEST  ? "> "
                         : kind == EOLV_TRACE_ANSWER ? "< "
                                                     : "* ";
    // The whole block is collected first and written in one go. As a request, "A\r\n\r\nB" becomes
    // the lines "> A", "> " and "> B"; a line end at the very end adds no empty line.
    std::string text;
    std::string_view rest(data, length);
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      text.append(prefix).append(line).append("\n");
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
    self->monitor_.ClearLine();
    std::cout.flush();
    std::fwrite(text.data(), 1, text.size(), stderr);
  }

  TransferMonitor& monitor_;
  bool on_;
};

// "run.txt: line 3: " for a call from a run file.
std::string Where(const BoundCall& call) {
  return call.source.empty() ? std::string()
                             : call.source + ": line " + std::to_string(call.line) + ": ";
}

// The failed call's counterpart to a result object, on one line. The file and line are added only
// for a call that came from a run file, and a category without a name is written as "other".
void WriteJsonError(std::ostream& out, const BoundCall& call, const CallError& error, int status) {
  const FailureInfo& failure = error.failure();
  const char* category = eolv_FailureCategoryName(failure.category);
  out << "{\"method\":" << JsonString(error.method())
      << ",\"error\":{\"message\":" << JsonString(error.what())
      << ",\"category\":" << JsonString(category ? category : "other")
      << ",\"exitStatus\":" << status << ",\"httpStatus\":" << failure.httpStatus
      << ",\"faultCode\":" << JsonString(failure.faultCode)
      << ",\"cause\":" << JsonString(failure.cause);
  if (!call.source.empty()) {
    out << ",\"file\":" << JsonString(call.source) << ",\"line\":" << call.line;
  }
  out << "}}\n";
  out.flush();
}

class Runner {
 public:
  explicit Runner(const Options& options)
      : json_(options.json),
        keepGoing_(options.keepGoing),
        quietGuid_(options.quietGuid),
        monitor_(LoadCaptions(options.language), ::isatty(STDERR_FILENO) == 1),
        messages_(monitor_),
        trace_(monitor_, options.verbose) {}

  // The exit status: 0, or that of the first failed call.
  int Run(const std::vector<Step>& steps) {
    // A document written to standard output is all that goes there; the calls' outputs
    // (login's GUID) go to standard error then.
    if (WritesToStandardOutput(steps)) outputs_ = &std::cerr;
    // Only Stop is caught here. UsageError and Interrupt pass through to the callers, which have
    // their own exit statuses for them.
    try {
      for (const Step& step : steps) {
        if (step.fromStandardInput) {
          RunStandardInput();
        } else {
          for (const BoundCall& call : step.calls) Execute(call);
        }
      }
    } catch (const Stop&) {
      // the failure is reported
    }
    return status_;
  }

 private:
  void RunStandardInput() {
    if (!ClaimStandardInput()) throw UsageError("standard input (-) can be read only once");
    InputLines input(STDIN_FILENO);
    // The calls of one line are executed before the next line is asked for, so a program feeding
    // the pipe can wait for an answer before it writes on.
    while (auto line = input.Next()) {
      for (const BoundCall& call : BindText(line->first, "standard input", line->second)) {
        Execute(call);
      }
    }
  }

  void Execute(const BoundCall& call) {
    if (Interrupted()) throw Interrupt{};
    const bool login = EqualsIgnoringCase(call.ref.method->name, "login");
    if (login) messages_.Hold();
    monitor_.BeginCall();
    CallResult result;
    try {
      BoundCall local = call;
      const StandardFiles files(local);
      result = session_.Invoke(local);
      files.Deliver();
    } catch (const LoginFailed& e) {
      monitor_.EndCall();
      Report(call, Explained(e, messages_.TakeHeld()));
      return;
    } catch (const CallError& e) {
      monitor_.EndCall();
      messages_.Release();
      Report(call, e);
      return;
    }
    monitor_.EndCall();
    messages_.Release();
    if (quietGuid_ && login) {
      for (Output& output : result.outputs) output.value = std::string(kMask);
    }
    if (json_) {
      WriteJson(*outputs_, result);
    } else {
      WritePlain(*outputs_, result);
    }
    // A full disk or a closed reader must not pass for a run that delivered its outputs.
    if (!*outputs_ || !std::cout) {
      Report(call, CallError(result.method, "its outputs could not be written"));
    }
  }

  // "Servis is not available! (Failed to connect to 127.0.0.1 port 40999: ...)"
  static CallError Explained(const CallError& e, const std::string& shown) {
    // Shown text "A" with cause "C" gives "A (C)". Without shown text the exception's own message
    // is used, and a cause equal to the text is not repeated.
    const std::string& cause = e.failure().cause;
    std::string text = shown.empty() ? e.what() : shown;
    if (!cause.empty() && cause != text) text += " (" + cause + ")";
    return CallError(e.method(), text, e.failure());
  }

  // Returns only with --keep-going and without an interrupt; otherwise it leaves by Stop, so code
  // after a call to it must not count on being reached.
  void Report(const BoundCall& call, const CallError& error) {
    // An interrupt outranks the category, since a cancelled transfer may surface as some other
    // kind of failure.
    const int status = Interrupted() ? kInterrupted : ExitStatusOf(error.failure().category);
    std::cout.flush();
    std::cerr << "eolvestra: " << Where(call) << error.method() << ": " << error.what() << '\n';
    if (json_) WriteJsonError(*outputs_, call, error, status);
    // Only the first failure sets the status: a time-out (28) followed by a SOAP fault (40) still
    // ends the run with 28.
    if (status_ == 0) status_ = status;
    if (!keepGoing_ || Interrupted()) throw Stop{};
  }

  struct Stop {};

  static bool WritesToStandardOutput(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      for (const BoundCall& call : step.calls) {
        // A "-" given to a method that only reads its file means standard input and does not move
        // the outputs.
        if (!WritesFile(*call.ref.method)) continue;
        for (const BoundArgument& argument : call.arguments) {
          if (IsFileParameter(*argument.param) && argument.text == u"-") return true;
        }
      }
    }
    return false;
  }

  bool json_;
  bool keepGoing_;
  bool quietGuid_;
  std::ostream* outputs_ = &std::cout;
  int status_ = 0;
  // Declared before messages_ and trace_, which keep references to it. Members are destroyed in
  // reverse order, so both handlers are gone before the monitor is.
  TransferMonitor monitor_;
  Messages messages_;
  VerboseTrace trace_;
  Session session_;
};

// Returns the status so that callers can print and leave in one statement.
int Usage(const std::string& what) {
  std::cerr << "eolvestra: " << what << " (eolvestra --help shows the usage)\n";
  return kUsage;
}

// "help [METHOD]", or --help with or without a method after it.
int Help(const Options& options) {
  std::vector<std::string> names = options.words;
  // Both forms come down to the same list: "help login" and "--help login" each leave just login.
  if (!names.empty() && names.front() == "help") names.erase(names.begin());
  if (names.empty()) {
    WriteHelp(std::cout, OptionsHelp());
    return 0;
  }
  if (names.size() > 1) return Usage("help takes at most one method name");
  const MethodRef ref = FindMethod(names.front());
  if (ref.method == nullptr) return Usage("unknown method '" + names.front() + "'");
  WriteMethodHelp(std::cout, ref);
  return 0;
}

int Version(bool json) {
  const EOLV_VERSION_INFO& v = *eolv_GetVersionInfo();
  if (json) {
    std::cout << "{\"version\":" << JsonString(v.version)
              << ",\"sourceRevision\":" << JsonString(v.sourceRevision)
              << ",\"libcurl\":" << JsonString(v.curlVersion)
              << ",\"tls\":" << JsonString(v.tlsVersion)
              << ",\"libxml2\":" << JsonString(v.libxml2Version)
              << ",\"libzip\":" << JsonString(v.libzipVersion)
              << ",\"productionHost\":" << JsonString(v.productionHost)
              << ",\"testHost\":" << JsonString(v.testHost)
              << ",\"serviceNamespace\":" << JsonString(v.serviceNamespace) << "}\n";
    return 0;
  }
  std::cout << "eolvestra " << v.version << " (revision " << v.sourceRevision << ")\n"
            << "libcurl " << v.curlVersion << " with " << v.tlsVersion << '\n'
            << "libxml2 " << v.libxml2Version << '\n'
            << "libzip " << v.libzipVersion << '\n'
            << "production host " << v.productionHost << '\n'
            << "test host " << v.testHost << '\n'
            << "service namespace " << v.serviceNamespace << '\n';
  return 0;
}

int RunCalls(const Options& options) {
  SetPasswordFiles({options.passwordFile, options.newPasswordFile});
  try {
    // Planning may ask for a password, which Ctrl-C ends too.
    const std::vector<Step> steps = Plan(options.words);
    ApplySettings(options);
    Runner runner(options);
    return runner.Run(steps);
  } catch (const Interrupt&) {
    std::cout.flush();
    std::cerr << "eolvestra: interrupted\n";
    return kInterrupted;
  }
}

}  // namespace

int ExitStatusOf(std::int32_t category) {
  switch (category) {
    case EOLV_FAILURE_UNKNOWN_HOST:
      return 6;
    case EOLV_FAILURE_CONNECT:
      return 7;
    case EOLV_FAILURE_TLS:
      return 35;
    case EOLV_FAILURE_TIMEOUT:
      return 28;
    case EOLV_FAILURE_CANCELLED:
      return kInterrupted;
    case EOLV_FAILURE_HTTP_STATUS:
      return 22;
    case EOLV_FAILURE_SOAP_FAULT:
      return 40;
    case EOLV_FAILURE_INVALID_ANSWER:
      return 41;
    case EOLV_FAILURE_FILE:
      return 42;
    case EOLV_FAILURE_INPUT:
      return 43;
    default:
      return kFailed;
  }
}

int Main(int argc, const char* const* argv) {
  InstallInterruptHandler();
  try {
    const Options options = ParseOptions(argc, argv);
    if (options.version) return Version(options.json);
    if (options.help || (!options.words.empty() && options.words.front() == "help")) {
      return Help(options);
    }
    if (options.words.empty()) return Usage("no method given");
    return RunCalls(options);
  } catch (const UsageError& e) {
    std::cout.flush();
    return Usage(e.what());
  }
}

}  // namespace eolvestra::cli
