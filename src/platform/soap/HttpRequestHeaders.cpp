/*
 * Keeps the header lines of a request in a vector whose first used_ entries are live; the strings
 * behind them are spares kept for their buffers. Text from callers is split at CR LF, trimmed into
 * name and value, and stored again as one line. Names are compared without regard to case.
 */
#include "platform/soap/HttpRequestHeaders.h"

#include <algorithm>
#include <utility>

#include "platform/base/AsciiText.h"

namespace eolvestra {

using ascii::EqualsIgnoringCase;
using ascii::Trim;

void HttpRequestHeaders::AddRequestHeaders(std::string_view text, unsigned flags) {
  while (!text.empty()) {
    std::size_t end = text.find("\r\n");
    std::string_view line = text.substr(0, end);
    if (!Trim(line).empty()) AddLine(line, flags);
    // The last line has no CR LF; stopping here keeps end + 2 from wrapping round.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 2);
  }
}

void HttpRequestHeaders::AddLine(std::string_view line, unsigned flags) {
  std::size_t colon = line.find(':');
  std::string_view name = Trim(line.substr(0, colon));
  std::string_view value =
      colon == std::string_view::npos ? std::string_view() : Trim(line.substr(colon + 1));
  // With Replace, "Accept:" just removes that header; without it the same text adds a line with no
  // value.
  if (flags & kHttpAddReqFlagReplace) {
    Remove(name);
    if (value.empty()) return;
  }
  Add(name, value);
}

void HttpRequestHeaders::Add(std::string_view name, std::string_view value) {
  if (used_ == lines_.size()) lines_.emplace_back();
  std::string& line = lines_[used_++];
  line.assign(name).append(":");
  if (!value.empty()) line.append(" ").append(value);
}

// Keeps the order of the others, and every buffer for later lines.
void HttpRequestHeaders::Remove(std::string_view name) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < used_; ++i) {
    std::string_view line = lines_[i];
    if (!EqualsIgnoringCase(Trim(line.substr(0, line.find(':'))), name)) {
      // Swapping keeps the dropped strings as spares: removing B from A, B, C leaves A, C, B with
      // used_ at 2.
      std::swap(lines_[kept++], lines_[i]);
    }
  }
  used_ = kept;
}

bool HttpRequestHeaders::Has(std::string_view name) const {
  return std::any_of(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(used_),
                     [&](std::string_view line) {
                       return EqualsIgnoringCase(Trim(line.substr(0, line.find(':'))), name);
                     });
}

}  // namespace eolvestra
