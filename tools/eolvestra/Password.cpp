/*
 * Fetches the passwords a call leaves out and adds them to it as named inputs, ready for binding.
 * CompletePasswords looks the method up, decides whether the positional words include the
 * password, checks the other inputs and then has Obtain read a file or ask on the terminal. The
 * file paths sit in one process-wide variable, so SetPasswordFiles has to run before the first
 * call is completed; until then the terminal is asked.
 */
#include "Password.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Binding.h"
#include "Errors.h"
#include "Terminal.h"
#include "Text.h"

namespace eolvestra::cli {
namespace {

PasswordFiles files;

// The service's passwords among the methods' inputs. zakodiraj's inPassword is a coding
// key, given as any other text.
struct Secret {
  const char* method;
  const char* param;
  bool fresh;          // the new password: its own file, typed twice
  const char* prompt;  // "" : "Password for USER: "
};
constexpr Secret kSecrets[] = {
    {"login", "password", false, ""},
    {"isUserEDIEnabled", "password", false, ""},
    {"changePassword", "oldPassword", false, "Current password: "},
    {"changePassword", "newPassword", true, "New password: "},
};

const Secret* SecretOf(const EOLV_METHOD_INFO& method, const EOLV_PARAM_INFO& param) {
  for (const Secret& secret : kSecrets) {
    // The match is exact, unlike that of typed names, since both the method and the parameter come
    // from the interface description.
    if (method.name == std::string_view(secret.method) && param.name == std::string_view(secret.param)) {
      return &secret;
    }
  }
  return nullptr;
}

std::string FirstLine(const std::string& text) {
  // Without a newline find gives npos and the whole text is taken; "abc\r\nxyz" gives "abc".
  std::string line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string ReadPasswordFile(const std::string& path, const char* option) {
  const std::string what = std::string(option) + " " + path;
  std::error_code ec;
  // With ec the test does not throw: a path that cannot be examined counts as no directory, and
  // the open below reports it.
  if (std::filesystem::is_directory(path, ec)) throw UsageError(what + ": it is a directory");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw UsageError(what + ": cannot read it: " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw UsageError(what + ": cannot read it");
  // An empty password is never what a file was written for: it was cut short or is not
  // the file meant.
  if (text.str().empty()) throw UsageError(what + ": the file is empty");
  std::string line = FirstLine(text.str());
  if (line.empty()) throw UsageError(what + ": its first line is empty");
  return line;
}

std::string Ask(const Call& call, const Secret& secret, const std::string& prompt) {
  std::optional<std::string> typed = AskWithoutEcho(prompt);
  if (!typed) {
    throw UsageError(call.method + ": missing " + secret.param + " (give " +
                     (secret.fresh ? "--new-password-file" : "--password-file") +
                     " FILE, or run on a terminal to be asked)");
  }
  return std::move(*typed);
}

std::string Obtain(const Call& call, const Secret& secret, const std::string& user) {
  const std::optional<std::string>& file = secret.fresh ? files.fresh : files.current;
  if (file) {
    return ReadPasswordFile(*file, secret.fresh ? "--new-password-file" : "--password-file");
  }
  const std::string prompt = *secret.prompt ? secret.prompt : "Password for " + user + ": ";
  std::string password = Ask(call, secret, prompt);
  // The second prompt comes only for a new password that was typed; one from a file has returned
  // above.
  if (secret.fresh && Ask(call, secret, "Retype the new password: ") != password) {
    throw UsageError(call.method + ": the two new passwords differ");
  }
  return password;
}

// Inputs given by name, or by position in interface order.
bool IsGiven(const Call& call, const EOLV_METHOD_INFO& method, std::uint32_t index) {
  for (const auto& [name, value] : call.named) {
    if (EqualsIgnoringCase(name, method.params[index].name)) return true;
  }
  // Words are matched to inputs alone, so outputs in between are not counted: the third input has
  // position 2 and is given when there are at least three words.
  std::size_t position = 0;
  for (std::uint32_t i = 0; i < index; ++i) position += IsInput(method.params[i]);
  return position < call.positional.size();
}

std::string ValueOf(const Call& call, const EOLV_METHOD_INFO& method, const char* param) {
  for (const auto& [name, value] : call.named) {
    if (EqualsIgnoringCase(name, param)) return value;
  }
  std::size_t position = 0;
  for (std::uint32_t i = 0; i < method.paramCount; ++i) {
    // Must count as IsGiven does, or the user name shown in the prompt would come from another
    // word.
    if (!IsInput(method.params[i])) continue;
    if (method.params[i].name == std::string_view(param)) {
      return position < call.positional.size() ? call.positional[position] : std::string();
    }
    ++position;
  }
  return {};
}

}  // namespace

void SetPasswordFiles(PasswordFiles given) {
  files = std::move(given);
}

void CompletePasswords(Call& call) {
  const MethodRef ref = FindMethod(call.method);
  if (ref.method == nullptr) return;  // Bind names it
  const EOLV_METHOD_INFO& method = *ref.method;
  std::vector<std::uint32_t> others;
  bool secretNamed = false;
  bool hasSecret = false;
  for (std::uint32_t i = 0; i < method.paramCount; ++i) {
    if (!IsInput(method.params[i])) continue;
    if (SecretOf(method, method.params[i]) == nullptr) {
      others.push_back(i);
      continue;
    }
    hasSecret = true;
    for (const auto& [name, value] : call.named) {
      secretNamed = secretNamed || EqualsIgnoringCase(name, method.params[i].name);
    }
  }
  if (!hasSecret) return;
  // With no password named and no more words than other inputs, the words are those inputs, in
  // order. For isUserEDIEnabled two words fill the two others and the password is fetched; with
  // three, the words stay positional and cover the password too.
  if (!secretNamed && call.positional.size() <= others.size()) {
    for (std::size_t i = 0; i < call.positional.size(); ++i) {
      call.named.emplace_back(method.params[others[i]].name, call.positional[i]);
    }
    // Left in place, the words would count again by position, and IsGiven could take the password
    // as given.
    call.positional.clear();
  }
  // What else is missing is named before anything is asked.
  for (const std::uint32_t i : others) {
    if (!IsGiven(call, method, i)) throw MissingInput(method, method.params[i]);
  }
  const std::string user = ValueOf(call, method, "userName");
  for (std::uint32_t i = 0; i < method.paramCount; ++i) {
    const Secret* secret = SecretOf(method, method.params[i]);
    // A password given in the call wins over a password file.
    if (secret == nullptr || IsGiven(call, method, i)) continue;
    // Added by name, so that the positions of any remaining words do not shift.
    call.named.emplace_back(secret->param, Obtain(call, *secret, user));
  }
}

}  // namespace eolvestra::cli
