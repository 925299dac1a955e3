#pragma once
#include <cstddef>
#include <cstdint>

// The files the operating system layer opens are request bodies of the SOAP client; the
// interface lives here so that neither room includes the other for it.
namespace eolvestra {

// Octets read while the request goes out, so that a large file need not be held in memory.
// Its size is fixed before the transfer starts and announced as the body's length.
class HttpBodySource {
 public:
  virtual ~HttpBodySource() = default;
  virtual std::uint64_t Size() const = 0;
  // Up to `size` octets from `offset`; 0 at the end. Throws when they cannot be read.
  virtual std::size_t ReadAt(std::uint64_t offset, char* into, std::size_t size) = 0;
  // Throws the failure for a source that yielded `got` octets instead of Size(): it shrank,
  // or (`got` > Size()) grew while it was being sent.
  [[noreturn]] virtual void RaiseSizeChanged(std::uint64_t got) const = 0;
  // Runs once every octet has been read, before the last of them go out; throws when the
  // source changed meanwhile in a way that its size does not show.
  virtual void CheckUnchanged() const {}
};

}  // namespace eolvestra
