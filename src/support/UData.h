#pragma once
#include <array>
#include <optional>
#include <span>
#include <string_view>

// The translation tables of the transfer window and of the data module, as data. Texts are
// UTF-8; an empty text means the table has none for that language.
namespace eolvestra {

inline constexpr int kLanguageCount = 4;
// Languages are addressed by position from 1; Slovenian is active in both tables and no
// operation of the library selects another.
inline constexpr int kActiveLanguage = 2;

// "English", "Slovenscina", "Srbscina", "Makedonscina".
std::span<const std::string_view, kLanguageCount> Languages();

struct TranslationRow {
  std::string_view key;
  std::array<std::string_view, kLanguageCount> texts;
};

struct TranslationSection {
  std::string_view name;  // "captions", "fonts", "strings", "dialog captions", "character sets"
  std::span<const TranslationRow> rows;
};

struct TranslationTable {
  std::string_view component;  // "TSOAPSendReceive" or "TData"
  int activeLanguage;
  std::span<const TranslationSection> sections;
};

const TranslationTable& TransferWindowTranslations();
// The message catalogue; nothing in the library shows its texts.
const TranslationTable& DataModuleTranslations();

// Component and section ignore letter case, keys are exact; language 0 is the active one.
// Empty when there is no such table, section, row or language.
std::optional<std::string_view> TranslatedText(std::string_view component, std::string_view section,
                                               std::string_view key, int language);

}  // namespace eolvestra
