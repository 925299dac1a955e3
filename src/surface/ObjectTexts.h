#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/base/FixedText.h"

namespace eolvestra {

// The texts the two automation objects fail with themselves; those of the service, the
// packs and the files come from their own tables.
enum class ObjectText {
  kNotABoolean,   // the argument's text
  kNoPack,        //
  kNoHalcomPack,  //
};

inline std::string ObjectErrorText(ObjectText text,
                                   std::initializer_list<std::string_view> args = {}) {
  static constexpr std::string_view kTexts[] = {
      "'%s' is not a valid boolean value",
      "There is no pack: call setPackFN or setEnvelopeFN first",
      "There is no Halcom pack: call setHalcomPackFN, setHalcomEnvelopeFN or "
      "setHalcomEnvelopeIclFN first",
  };
  static_assert(std::size(kTexts) == static_cast<std::size_t>(ObjectText::kNoHalcomPack) + 1);
  return FillText(kTexts[static_cast<std::size_t>(text)], args);
}

}  // namespace eolvestra
