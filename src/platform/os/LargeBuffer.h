#pragma once
#include <cstddef>
#include <string>

namespace eolvestra {

// Reserves room for `size` octets in `buffer`. A large buffer is backed by huge pages where
// the system allows it: filling tens of MiB page by page costs a fault per 4 KiB, which can
// take longer than copying the octets themselves.
void ReserveLarge(std::string& buffer, std::size_t size);

}  // namespace eolvestra
