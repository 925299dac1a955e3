#pragma once
#include <stdexcept>
#include <string>

namespace eolvestra {

// Base of every failure raised inside the library. The message is UTF-8 and is what the
// host finally reads as the error description.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// A text that does not read as the value it stands for (a boolean, a number).
class EConvertError : public Error {
  using Error::Error;
};

// A file that cannot be opened, created, read or written.
class EFileError : public Error {
  using Error::Error;
};

// A malformed XML document, or one the parser refuses for safety.
class EDOMParseError : public Error {
  using Error::Error;
};

// Any other failure of the XML document model.
class EDOMError : public Error {
  using Error::Error;
};

}  // namespace eolvestra
