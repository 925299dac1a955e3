#pragma once
#include <string>
#include <string_view>
#include <vector>

// The names of a pack's zip entries. Every text is 8-bit in the process code page.
namespace eolvestra {

// "envelope.xml" or "envelope.env", in any letter case: the names of the envelope entry.
bool IsEnvelopeEntryName(std::string_view name);

// Fails with a message naming the file when a name holds a control character: the
// envelope could not carry it as XML, so the pack could not be read back.
void CheckFileName(std::string_view fileName);

// The entry names of one pack, compared as the archive compares them (ignoring case).
class TEntryNames {
 public:
  bool Taken(std::string_view name) const;
  void Take(std::string_view name);
  // stem + "-N" + extension with the smallest free N from 1; taken at once.
  std::string TakeFree(std::string_view stem, std::string_view extension);
  // A free name in place of a given one, before its extension: "envelope.xml" gives
  // "envelope-1.xml", "README" gives "README-1".
  std::string TakeFreeInPlaceOf(std::string_view given);

 private:
  std::vector<std::string> names_;
};

}  // namespace eolvestra
