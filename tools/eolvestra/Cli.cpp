#include "Cli.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "Errors.h"
#include "Help.h"
#include "Options.h"
#include "Output.h"
#include "Progress.h"
#include "Runner.h"
#include "Session.h"
#include "Text.h"

namespace eolvestra::cli {
namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr int kInterrupted = 130;

// What a message box would show goes to standard error, on a line of its own.
void ShowLibraryMessage(const char16_t* text, void* context) {
  static_cast<TransferMonitor*>(context)->ClearLine();
  std::string line = text == nullptr ? std::string() : ToUtf8(text);
  if (line.empty() || line.back() != '\n') line += '\n';
  std::cout.flush();
  std::fputs(line.c_str(), stderr);
}

class Runner {
 public:
  explicit Runner(const Options& options)
      : json_(options.json),
        monitor_(LoadCaptions(options.language), ::isatty(STDERR_FILENO) == 1) {
    eolv_SetMessageHandler(&ShowLibraryMessage, &monitor_);
  }
  ~Runner() { eolv_SetMessageHandler(nullptr, nullptr); }
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  void Run(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      if (step.fromStandardInput) {
        RunStandardInput();
      } else {
        for (const BoundCall& call : step.calls) Execute(call);
      }
    }
  }

 private:
  void RunStandardInput() {
    InputLines input(STDIN_FILENO);
    while (auto line = input.Next()) {
      for (const BoundCall& call : BindText(line->first, "standard input", line->second)) {
        Execute(call);
      }
    }
  }

  void Execute(const BoundCall& call) {
    if (Interrupted()) throw Interrupt{};
    monitor_.BeginCall();
    CallResult result;
    try {
      result = session_.Invoke(call);
    } catch (...) {
      monitor_.EndCall();
      throw;
    }
    monitor_.EndCall();
    if (json_) {
      WriteJson(std::cout, result);
    } else {
      WritePlain(std::cout, result);
    }
    // A full disk or a closed reader must not pass for a run that delivered its outputs.
    if (!std::cout) throw CallError(result.method, "its outputs could not be written");
  }

  bool json_;
  TransferMonitor monitor_;
  Session session_;
};

int Usage(const std::string& what) {
  std::cerr << "eolvestra: " << what << " (eolvestra --help shows the usage)\n";
  return kUsage;
}

// "help [METHOD]", or --help with or without a method after it.
int Help(const Options& options) {
  std::vector<std::string> names = options.words;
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

int RunCalls(const Options& options) {
  const std::vector<Step> steps = Plan(options.words);
  ApplySettings(options);
  try {
    Runner runner(options);
    runner.Run(steps);
  } catch (const CallError& e) {
    std::cout.flush();
    std::cerr << "eolvestra: " << e.method() << ": " << e.what() << '\n';
    return Interrupted() ? kInterrupted : kFailed;
  } catch (const Interrupt&) {
    std::cout.flush();
    std::cerr << "eolvestra: interrupted\n";
    return kInterrupted;
  }
  return 0;
}

}  // namespace

int Main(int argc, const char* const* argv) {
  InstallInterruptHandler();
  try {
    const Options options = ParseOptions(argc, argv);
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
