#pragma once
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace eolvestra::sandbox {

// --fail OPERATION[:COUNT]:FAULTTEXT: the operation's first COUNT calls (every call when
// COUNT is absent) fail with a server fault carrying the text, before the call has any
// effect.
struct FailRule {
  std::string operation;
  std::optional<int> count;
  std::string text;
};

// Misbehaviour on purpose, for testing clients' time-out and retry paths.
struct FaultPlan {
  int delayMs = 0;  // before every service answer
  std::vector<FailRule> fail;
  std::set<std::string, std::less<>> drop;  // operations whose answers are cut off
};

// Throws Error naming what is wrong; the operation must be one of the contract.
FailRule ParseFailRule(std::string_view text);
// The operation name checked against the contract; throws Error otherwise.
std::string CheckedOperation(std::string_view option, std::string_view name);

// The plan with the counts it has used up; shared by the server's worker threads.
class FaultInjector {
 public:
  explicit FaultInjector(FaultPlan plan) : plan_(std::move(plan)) {}

  int delayMs() const { return plan_.delayMs; }
  // The fault text when this call of the operation is to fail; uses up one count.
  std::optional<std::string> TakeFailure(std::string_view operation);
  bool Drops(std::string_view operation) const { return plan_.drop.contains(operation); }

 private:
  FaultPlan plan_;
  std::mutex mutex_;
  std::map<size_t, int> used_;  // by rule index
};

}  // namespace eolvestra::sandbox
