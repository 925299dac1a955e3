#include "Options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include "Errors.h"
#include "Text.h"

namespace eolvestra::cli {
namespace {

// Plain values, so that CLI11's optional support is not needed.
struct RawOptions {
  std::string productionHost, testHost, caBundle, codePage, traceFile, passwordFile,
      newPasswordFile;
  std::string language = "sl";
  // Time limits stay text until Seconds converts them, so that a value from the command line and
  // one from the environment pass the same checks.
  std::string connectTimeout, stallTimeout, maxTime;
};

// Options that take their default from the environment when not given.
struct FromEnvironment {
  const char* option;
  const char* variable;
  // Points to the RawOptions member that holds the command line's value for this option.
  std::string RawOptions::*value;
};
// An option missing from this table is never found by Given, so Text and Seconds may only be used
// for options listed here. The others go through IfGiven.
constexpr FromEnvironment kEnvironment[] = {
    {"--test-host", "EOLVESTRA_TEST_HOST", &RawOptions::testHost},
    {"--production-host", "EOLVESTRA_PRODUCTION_HOST", &RawOptions::productionHost},
    {"--ca-bundle", "EOLVESTRA_CA_BUNDLE", &RawOptions::caBundle},
    {"--connect-timeout", "EOLVESTRA_CONNECT_TIMEOUT", &RawOptions::connectTimeout},
    {"--stall-timeout", "EOLVESTRA_STALL_TIMEOUT", &RawOptions::stallTimeout},
    {"--max-time", "EOLVESTRA_MAX_TIME", &RawOptions::maxTime},
};

// The value of an option, from the command line, else from its environment variable.
std::optional<Setting> Given(const CLI::App& app, const RawOptions& raw, const char* option) {
  for (const FromEnvironment& e : kEnvironment) {
    if (std::string_view(e.option) != option) continue;
    if (app.count(option) > 0) return Setting{raw.*e.value, option};
    if (const char* value = std::getenv(e.variable); value != nullptr && *value != '\0') {
      return Setting{value, e.variable};
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// Seconds, with a fraction if wanted: "30", "0.5".
std::optional<double> Seconds(const CLI::App& app, const RawOptions& raw, const char* option) {
  const auto given = Given(app, raw, option);
  if (!given) return std::nullopt;
  const auto& [text, name] = *given;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(value)) {
    throw UsageError(name + ": '" + text + "' is not a number");
  }
  if (value < 0) throw UsageError(name + ": " + text + " must not be negative");
  return value;
}

// The keys must match the list that --lang is checked against in MakeApp; a word allowed there but
// absent here would make the lookup throw something other than a UsageError.
const std::map<std::string, Language> kLanguages{
    {"sl", Language::Slovenian}, {"en", Language::English}, {"sr", Language::Serbian}};

std::unique_ptr<CLI::App> MakeApp(Options& options, RawOptions& raw) {
  auto app = std::make_unique<CLI::App>("eolvestra", "eolvestra");
  // The first word that is not an option is the method; the calls are parsed by hand,
  // since their named arguments depend on the method.
  app->prefix_command();
  app->set_help_flag();
  app->add_flag("-h,--help", options.help, "show this help and exit");
  app->add_flag("--version", options.version,
                "show the versions of the library and what it is built with, and exit");
  app->add_flag("--json", options.json,
                "print one JSON object per call, and one with \"error\" for a failed call");
  app->add_flag("-k,--keep-going", options.keepGoing,
                "go on after a failed call; the exit status is the first failure's");
  app->add_flag("--quiet-guid", options.quietGuid,
                "print login's session GUID as ******** (it is printed by default, for "
                "scripts that pass it on)");
  app->add_option("--password-file", raw.passwordFile,
                  "read the password left out of login, isUserEDIEnabled or changePassword "
                  "(its old one) from the first line of FILE (without it, the terminal is "
                  "asked)")
      ->type_name("FILE");
  app->add_option("--new-password-file", raw.newPasswordFile,
                  "read changePassword's new password, when left out, from the first line of "
                  "FILE (without it, the terminal is asked twice)")
      ->type_name("FILE");
  app->add_flag("-v,--verbose", options.verbose,
                "show each request and answer (headers and envelopes) on standard error");
  app->add_option("--trace", raw.traceFile, "append each request and answer to FILE")
      ->type_name("FILE");
  app->add_flag("--trace-attachments", options.traceAttachments,
                "show attachments in the trace, not only their length");
  app->add_flag("--trace-secrets", options.traceSecrets,
                "show passwords and the session identifier in the trace");
  app->add_option("--production-host", raw.productionHost,
                  "production service host, HOST or HOST:PORT [EOLVESTRA_PRODUCTION_HOST]")
      ->type_name("HOST");
  app->add_option("--test-host", raw.testHost,
                  "test service host, HOST or HOST:PORT [EOLVESTRA_TEST_HOST]")
      ->type_name("HOST");
  app->add_option("--ca-bundle", raw.caBundle,
                  "PEM file of CA certificates trusted for HTTPS instead of the system's "
                  "[EOLVESTRA_CA_BUNDLE]")
      ->type_name("FILE");
  app->add_option("--code-page", raw.codePage,
                  "8-bit code page of the library's text, e.g. windows-1250")
      ->type_name("NAME");
  app->add_option("--connect-timeout", raw.connectTimeout,
                  "connect time-out in seconds, e.g. 2.5 [EOLVESTRA_CONNECT_TIMEOUT]")
      ->type_name("S");
  app->add_option("--stall-timeout", raw.stallTimeout,
                  "seconds without a transferred octet after which a transfer fails "
                  "[EOLVESTRA_STALL_TIMEOUT]")
      ->type_name("S");
  app->add_option("--max-time", raw.maxTime,
                  "seconds a whole call may take, e.g. 90 [EOLVESTRA_MAX_TIME]")
      ->type_name("S");
  app->add_option("--lang", raw.language,
                  "language of the transfer display: sl, en or sr (default: from the locale)")
      ->check(CLI::IsMember({"sl", "en", "sr"}))
      ->type_name("LANG");
  return app;
}

template <typename T>
std::optional<T> IfGiven(const CLI::App& app, const char* name, const T& value) {
  // The count tells an option that was given from one left at its default, which the value alone
  // cannot.
  return app.count(name) > 0 ? std::optional<T>(value) : std::nullopt;
}

std::u16string Wide(const std::string& value, const std::string& source) {
  auto wide = ToUtf16(value);
  if (!wide) throw UsageError(source + ": not valid UTF-8 text");
  return *wide;
}

std::u16string Wide(const Setting& setting) {
  return Wide(setting.value, setting.source);
}

// Turns a refused setting into a usage error. The library's reason is fetched right after the
// refusal and is left out of the message if there is none to fetch.
void Check(std::int32_t code, const std::string& what) {
  if (code == EOLV_S_OK) return;
  char16_t* description = nullptr;
  std::string why;
  if (eolv_GetErrorInfo(&description, nullptr, nullptr) == EOLV_S_OK) {
    why = ": " + TakeLibraryString(description);
  }
  throw UsageError(what + " refused by the library" + why);
}

}  // namespace

Options ParseOptions(int argc, const char* const* argv) {
  Options options;
  RawOptions raw;
  auto app = MakeApp(options, raw);
  try {
    app->parse(argc, argv);
  } catch (const CLI::ArgumentMismatch& e) {
    // CLI11 says "--test-host: At Most 1 required but received 2".
    const std::string text = e.what();
    const auto colon = text.find(':');
    if (text.find("At Most 1") == std::string::npos || colon == std::string::npos) {
      throw UsageError(text);
    }
    throw UsageError(text.substr(0, colon) + " given more than once");
  } catch (const CLI::ParseError& e) {
    throw UsageError(e.what());
  }
  options.words = app->remaining();
  if (!options.words.empty() && options.words.front().size() > 1 &&
      options.words.front().front() == '-') {
    throw UsageError("unknown option " + options.words.front());
  }
  options.productionHost = Given(*app, raw, "--production-host");
  options.testHost = Given(*app, raw, "--test-host");
  options.caBundle = Given(*app, raw, "--ca-bundle");
  options.codePage = IfGiven(*app, "--code-page", raw.codePage);
  options.traceFile = IfGiven(*app, "--trace", raw.traceFile);
  options.passwordFile = IfGiven(*app, "--password-file", raw.passwordFile);
  options.newPasswordFile = IfGiven(*app, "--new-password-file", raw.newPasswordFile);
  options.connectTimeout = Seconds(*app, raw, "--connect-timeout");
  options.stallTimeout = Seconds(*app, raw, "--stall-timeout");
  options.maxTime = Seconds(*app, raw, "--max-time");
  options.language = app->count("--lang") > 0 ? kLanguages.at(raw.language) : LanguageFromLocale();
  return options;
}

std::vector<OptionHelp> OptionList() {
  Options options;
  RawOptions raw;
  auto app = MakeApp(options, raw);
  std::vector<OptionHelp> list;
  for (const CLI::Option* option : app->get_options()) {
    std::string name = option->get_name(false, true);
    if (option->get_type_size() != 0) {
      std::string type = option->get_type_name();  // "S:INT in [...]": keep "S"
      type.erase(std::min(type.find(':'), type.size()));
      if (!type.empty()) name += " " + type;
    }
    list.push_back({name, option->get_description()});
  }
  return list;
}

std::string OptionsHelp() {
  std::ostringstream out;
  out << "Options:\n";
  for (const auto& [name, description] : OptionList()) {
    // Descriptions in a column from 28 to 80; a long name puts it on the next line.
    constexpr std::size_t kColumn = 28;
    const std::size_t used = 2 + name.size();
    out << "  " << name
        << (used < kColumn ? std::string(kColumn - used, ' ') : '\n' + std::string(kColumn, ' '));
    const std::vector<std::string> lines = WrapWords(description, 80 - kColumn);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      out << (i == 0 ? "" : std::string(kColumn, ' ')) << lines[i] << '\n';
    }
    if (lines.empty()) out << '\n';
  }
  return out.str();
}

void ApplySettings(const Options& options) {
  // One host at a time, so that a refusal names the one refused.
  if (options.productionHost) {
    Check(eolv_SetServiceHosts(Wide(*options.productionHost).c_str(), nullptr),
          options.productionHost->source + " " + options.productionHost->value);
  }
  if (options.testHost) {
    Check(eolv_SetServiceHosts(nullptr, Wide(*options.testHost).c_str()),
          options.testHost->source + " " + options.testHost->value);
  }
  if (options.caBundle) {
    Check(eolv_SetCABundle(Wide(*options.caBundle).c_str()),
          options.caBundle->source + " " + options.caBundle->value);
  }
  if (options.codePage) {
    Check(eolv_SetCodePage(Wide(*options.codePage, "--code-page").c_str()),
          "--code-page " + *options.codePage);
  }
  if (options.traceFile) {
    Check(eolv_SetTraceFile(Wide(*options.traceFile, "--trace").c_str()),
          "--trace " + *options.traceFile);
  }
  Check(eolv_SetTraceOptions((options.traceAttachments ? EOLV_TRACE_SHOW_ATTACHMENTS : 0) |
                             (options.traceSecrets ? EOLV_TRACE_SHOW_SECRETS : 0)),
        "--trace-attachments / --trace-secrets");
  if (options.connectTimeout || options.stallTimeout || options.maxTime) {
    Check(eolv_SetTimeLimits(options.connectTimeout.value_or(0), options.stallTimeout.value_or(0),
                             options.maxTime.value_or(0)),
          "--connect-timeout / --stall-timeout / --max-time");
  }
}

}  // namespace eolvestra::cli
