/*
 * Checks file names for a pack and finds free entry names. TEntryNames keeps the names in use in a
 * list and searches it from the start, ignoring letter case. Taken only looks and Take adds
 * without looking, while the TakeFree methods do both in one call.
 */
#include "pack/EntryNames.h"

#include <algorithm>
#include <cstdio>

#include "platform/base/AsciiText.h"
#include "platform/base/Errors.h"
#include "platform/os/AnsiText.h"

namespace eolvestra {
namespace {

using ascii::EqualsIgnoringCase;

bool IsControl(char c) {
  // Where char is signed, octets from 0x80 up are negative and would pass as below 0x20 without
  // the cast.
  const auto octet = static_cast<unsigned char>(c);
  return octet < 0x20 || octet == 0x7F;
}

// The name as a message shows it: UTF-8, each control character written as \xNN.
std::string Shown(std::string_view fileName) {
  std::string shown;
  for (char c : fileName) {
    if (IsControl(c)) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c));
      shown += escaped;
    } else {
      shown += c;
    }
  }
  return ansi::AnsiToUtf8(shown);
}

}  // namespace

bool IsEnvelopeEntryName(std::string_view name) {
  return EqualsIgnoringCase(name, "envelope.xml") || EqualsIgnoringCase(name, "envelope.env");
}

void CheckFileName(std::string_view fileName) {
  if (std::any_of(fileName.begin(), fileName.end(), IsControl)) {
    throw Error("The file name \"" + Shown(fileName) +
                "\" holds a control character; a pack cannot store it");
  }
}

bool TEntryNames::Taken(std::string_view name) const {
  return std::any_of(names_.begin(), names_.end(),
                     [name](const std::string& taken) { return EqualsIgnoringCase(taken, name); });
}

void TEntryNames::Take(std::string_view name) {
  names_.emplace_back(name);
}

std::string TEntryNames::TakeFree(std::string_view stem, std::string_view extension) {
  // With "scan-1.pdf" or "SCAN-1.PDF" taken, "scan" and ".pdf" give "scan-2.pdf".
  for (unsigned n = 1;; ++n) {
    std::string name(stem);
    name += '-';
    name += std::to_string(n);
    name += extension;
    if (!Taken(name)) {
      Take(name);
      return name;
    }
  }
}

std::string TEntryNames::TakeFreeInPlaceOf(std::string_view given) {
  // A leading dot starts a name, not an extension.
  std::size_t dot = given.rfind('.');
  // With no extension the whole name is the stem: ".env" gives ".env-1". Only the last dot counts,
  // so "a.tar.gz" gives "a.tar-1.gz".
  if (dot == std::string_view::npos || dot == 0) dot = given.size();
  return TakeFree(given.substr(0, dot), given.substr(dot));
}

}  // namespace eolvestra
