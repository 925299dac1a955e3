/*
 * Writes octets at any position: "xyz" written at 3 over "abcd" gives "abcxyz".
 */
#include "pack/UMemoryStream.h"

#include <algorithm>

namespace eolvestra {
void TMemoryStream::Write(std::string_view octets) {
  // Fills a gap with zero bytes; the subtraction below would otherwise wrap.
  if (position_ > bytes_.size()) bytes_.resize(position_);
  size_t over = std::min(octets.size(), bytes_.size() - position_);
  bytes_.replace(position_, over, octets.data(), over);
  bytes_.append(octets.data() + over, octets.size() - over);
  position_ += octets.size();
}

}  // namespace eolvestra
