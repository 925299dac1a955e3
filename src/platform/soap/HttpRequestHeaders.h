#pragma once
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace eolvestra {

// Flags of AddRequestHeaders, after the HTTP layer the transport was written against.
inline constexpr unsigned kHttpAddReqFlagAdd = 0x20000000;
inline constexpr unsigned kHttpAddReqFlagReplace = 0x80000000;

// The headers of the open request, in the order they go out. Kept from one request to the
// next, so that their buffers are reused.
class HttpRequestHeaders {
 public:
  // `text` holds one or more "Name: value" lines separated by CR LF.
  // Replace: drops every header of that name, then adds the line when it has a value.
  // Add (without Replace): appends the line.
  void AddRequestHeaders(std::string_view text, unsigned flags);
  // Appends "name: value".
  void Add(std::string_view name, std::string_view value);
  // The lines as they go out, "Name: value".
  std::span<const std::string> Lines() const { return {lines_.data(), used_}; }
  bool Has(std::string_view name) const;
  void Clear() { used_ = 0; }

 private:
  void AddLine(std::string_view line, unsigned flags);
  void Remove(std::string_view name);
  std::vector<std::string> lines_;  // the first used_ are in use
  std::size_t used_ = 0;
};

}  // namespace eolvestra
