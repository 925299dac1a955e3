#pragma once
#include <string>
#include <string_view>

#include "platform/base/TextEncoding.h"

// Password text coding: a PC1 (128-bit key) stream cipher whose output is written as two
// letters a..p per byte. Works on 8-bit text; no length limit.
namespace eolvestra {

AnsiString CodeText(AnsiStringView text, AnsiStringView keyText);
// Letter pairs outside a..p decode by ((first - 'a') * 16 + (second - 'a')) mod 256; a last
// unpaired letter is ignored; the result ends at its first zero byte.
AnsiString DecodeText(AnsiStringView codedText, AnsiStringView keyText);

}  // namespace eolvestra
