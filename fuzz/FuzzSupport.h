#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/os/Messages.h"

// Shared by the fuzz programs: the input as text, and message boxes that go nowhere (the
// pack readers report failures through them, and a fuzzer must not flood the terminal).
namespace eolvestra::fuzz {

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

inline void SilenceMessages() {
  static const bool silenced = [] {
    SetMessageHandler([](std::string_view) {});
    return true;
  }();
  (void)silenced;
}

}  // namespace eolvestra::fuzz
