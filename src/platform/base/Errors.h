#pragma once
#include <stdexcept>
#include <string>

#include "platform/base/Failure.h"
#include "platform/base/TextEncoding.h"

namespace eolvestra {

// Base of every failure raised inside the library. The message is UTF-8 and is what the
// host finally reads as the error description.
class Error : public std::runtime_error {
 public:
  explicit Error(const Utf8String& message, FailureCategory category = FailureCategory::Other)
      : std::runtime_error(message) {
    detail_.category = category;
  }
  Error(const Utf8String& message, FailureDetail detail)
      : std::runtime_error(message), detail_(std::move(detail)) {}

  const FailureDetail& Detail() const { return detail_; }
  void SetCategory(FailureCategory category) { detail_.category = category; }
  void SetHttpStatus(int status) { detail_.httpStatus = status; }

 private:
  FailureDetail detail_;
};

// A text that does not read as the value it stands for (a boolean, a number).
class EConvertError : public Error {
 public:
  explicit EConvertError(const std::string& message) : Error(message, FailureCategory::Input) {}
};

// A file that cannot be opened, created, read or written.
class EFileError : public Error {
 public:
  explicit EFileError(const std::string& message) : Error(message, FailureCategory::File) {}
};

// A malformed XML document, or one the parser refuses for safety.
class EDOMParseError : public Error {
 public:
  explicit EDOMParseError(const std::string& message, int line = 0)
      : Error(message, FailureCategory::Input), line_(line) {}
  // Where the parser stopped, from 1; 0 when it did not say.
  int Line() const { return line_; }

 private:
  int line_;
};

// Any other failure of the XML document model.
class EDOMError : public Error {
 public:
  explicit EDOMError(const std::string& message) : Error(message, FailureCategory::Other) {}
};

}  // namespace eolvestra
