#pragma once
#include <optional>
#include <string>
#include <vector>

#include "Progress.h"

namespace eolvestra::cli {

// A value and the name it came by: the option, or the environment variable standing in for
// it. Errors name that.
struct Setting {
  std::string value;
  std::string source;
};

struct Options {
  bool help = false;
  bool version = false;
  bool json = false;
  bool keepGoing = false;
  bool quietGuid = false;  // login's GUID printed as ********
  bool verbose = false;                  // the trace to standard error
  std::optional<std::string> traceFile;  // the trace to a file
  bool traceAttachments = false;
  bool traceSecrets = false;
  std::optional<std::string> passwordFile;
  std::optional<std::string> newPasswordFile;
  std::optional<Setting> productionHost;
  std::optional<Setting> testHost;
  std::optional<Setting> caBundle;
  std::optional<std::string> codePage;
  std::optional<double> connectTimeout;  // seconds
  std::optional<double> stallTimeout;
  std::optional<double> maxTime;
  Language language = Language::Slovenian;
  std::vector<std::string> words;  // the method and everything after it
};

// The options stand before the first method; everything from the method on belongs to the
// calls. Raises UsageError.
Options ParseOptions(int argc, const char* const* argv);

// Each option as help shows it: "--trace FILE" and what it does.
struct OptionHelp {
  std::string name;
  std::string description;
};
std::vector<OptionHelp> OptionList();

// The options part of --help.
std::string OptionsHelp();

// Hands the settings to the library; a value it refuses raises UsageError.
void ApplySettings(const Options& options);

}  // namespace eolvestra::cli
