/*
 * Splits the words after the options into calls, each a method name with its positional and named
 * arguments. ParseCalls tracks whether a call is open and hands each argument word to AddArgument,
 * which sorts it by its leading "--". Nothing is checked against the library here; method names
 * and argument names stay as written.
 */
#include "Calls.h"

#include "Errors.h"

namespace eolvestra::cli {
namespace {

void AddArgument(Call& call, const std::string& word, bool positionalOnly) {
  if (positionalOnly || word.size() < 2 || word.compare(0, 2, "--") != 0) {
    call.positional.push_back(word);
    return;
  }
  const auto equals = word.find('=');
  if (equals == std::string::npos) {
    throw UsageError(call.method + ": named argument " + word +
                     " needs a value, as --NAME=VALUE (use -- before a positional value "
                     "that starts with --)");
  }
  if (equals == 2) {
    throw UsageError(call.method + ": named argument without a name");
  }
  // The first "=" splits the word, so --a=b=c gives the name a and the value b=c, and --a= gives
  // an empty value.
  call.named.emplace_back(word.substr(2, equals - 2), word.substr(equals + 1));
}

}  // namespace

std::vector<Call> ParseCalls(const std::vector<std::string>& words) {
  std::vector<Call> calls;
  bool inCall = false;
  bool positionalOnly = false;
  for (const std::string& word : words) {
    // Tested before the positional-only state, so even after "--" a "+" ends the call.
    if (word == "+") {
      if (!inCall) throw UsageError("an empty call before '+'");
      inCall = false;
      continue;
    }
    if (!inCall) {
      if (word.empty() || word.front() == '-') {
        throw UsageError("expected a method name, not '" + word + "'");
      }
      calls.push_back(Call{word, {}, {}});
      inCall = true;
      positionalOnly = false;
    } else if (word == "--" && !positionalOnly) {
      positionalOnly = true;
    } else {
      AddArgument(calls.back(), word, positionalOnly);
    }
  }
  // No words at all give an empty list; only a trailing "+" is an error here.
  if (!calls.empty() && !inCall) throw UsageError("an empty call after '+'");
  return calls;
}

}  // namespace eolvestra::cli
