#pragma once
#include <string>
#include <string_view>

// Password text coding: a PC1 (128-bit key) stream cipher whose output is written as two
// letters a..p per byte. Works on 8-bit text; no length limit.
namespace eolvestra {

std::string CodeText(std::string_view text, std::string_view keyText);
// Letter pairs outside a..p decode by ((first - 'a') * 16 + (second - 'a')) mod 256; a last
// unpaired letter is ignored; the result ends at its first zero byte.
std::string DecodeText(std::string_view codedText, std::string_view keyText);

}  // namespace eolvestra
