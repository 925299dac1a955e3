#pragma once
#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <typeinfo>

// The one way tests read how a call failed: the class of what it raised and its text.
namespace eolvestra::test {

struct Failure {
  std::string kind;  // the class, without its namespace ("ESOAPHTTPException"); empty: none
  std::string text;
  bool operator==(const Failure&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Failure& failure) {
  if (failure.kind.empty()) return out << "(no failure)";
  return out << failure.kind << " \"" << failure.text << '"';
}

inline std::string ClassName(const std::exception& e) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status), std::free);
  const std::string name = status == 0 && demangled ? demangled.get() : typeid(e).name();
  const std::size_t scope = name.rfind("::");
  return scope == std::string::npos ? name : name.substr(scope + 2);
}

// Runs the call; what it raised, if anything.
inline Failure FailureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& e) {
    return {ClassName(e), e.what()};
  }
  return {};
}

}  // namespace eolvestra::test
