/*
 * Turns --fail option texts into rules and decides, call by call, whether an operation is to fail.
 * ParseFailRule checks the operation against the contract and splits off the optional count;
 * TakeFailure walks the rules in their given order and uses up their counts.
 */
#include "FaultInjection.h"

#include <optional>

#include "Contract.h"
#include "platform/base/AsciiText.h"
#include "platform/base/Errors.h"

namespace eolvestra::sandbox {
namespace {

constexpr const char* kFailForm = "--fail wants OPERATION[:COUNT]:FAULTTEXT";

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::string CheckedOperation(std::string_view option, std::string_view name) {
  if (!FindOperation(name)) {
    throw Error(std::string(option) + ": '" + std::string(name) +
                "' is no operation of the service (names are case-sensitive, e.g. sendDocument)");
  }
  return std::string(name);
}

FailRule ParseFailRule(std::string_view text) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) throw Error(kFailForm);
  FailRule rule{CheckedOperation("--fail", text.substr(0, colon)), std::nullopt,
                std::string(text.substr(colon + 1))};
  // A middle field of digits is the count; anything else belongs to the text.
  if (size_t next = rule.text.find(':'); next != std::string::npos) {
    // "login:3:Busy" gives count 3 and text "Busy", while "login:503" has no second colon, so 503
    // is the text. The view points into rule.text and must be read before the erase.
    std::string_view field = std::string_view(rule.text).substr(0, next);
    if (AllDigits(field)) {
      const std::optional<std::int32_t> count = ascii::ParseInt32(field);
      if (!count || *count < 1) throw Error("--fail: COUNT must be a number from 1");
      rule.count = *count;
      rule.text.erase(0, next + 1);
    }
  }
  if (rule.text.empty()) throw Error("--fail: the fault text is empty");
  return rule;
}

std::optional<std::string> FaultInjector::TakeFailure(std::string_view operation) {
  // Testing and raising a count must be one step, or two workers could both take the last failure.
  std::lock_guard lock(mutex_);
  for (size_t i = 0; i < plan_.fail.size(); ++i) {
    const FailRule& rule = plan_.fail[i];
    if (rule.operation != operation) continue;
    if (!rule.count) return rule.text;
    // A used-up rule falls through to the next one for the same operation.
    if (used_[i] < *rule.count) {
      ++used_[i];
      return rule.text;
    }
  }
  return std::nullopt;
}

}  // namespace eolvestra::sandbox
