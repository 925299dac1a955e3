/*
 * Holds the translations as compile-time tables and looks single texts up in them. A table names
 * its component and lists sections, a section lists rows, and a row holds one text per language
 * under its key. TranslatedText walks these levels in that order and returns a view of the literal
 * itself, so nothing is allocated and the result stays valid for the whole run. Nothing here
 * changes after compilation, so lookups need no lock.
 */
#include "support/UData.h"

#include "platform/base/AsciiText.h"

namespace eolvestra {
namespace {

// The order fixes the language numbers: position plus one, so "Srbscina" is 3. It must match the
// order of the texts in Row.
constexpr std::string_view kLanguages[kLanguageCount] = {"English", "Slovenscina", "Srbscina",
                                                         "Makedonscina"};

// The Macedonian column is empty in every row of both tables.
constexpr TranslationRow Row(std::string_view key, std::string_view english,
                             std::string_view slovenian, std::string_view serbian) {
  // The fourth text is empty but present, so a lookup with language 4 yields an empty text and not
  // a missing result.
  return {key, {english, slovenian, serbian, ""}};
}

constexpr TranslationRow kWindowCaptions[] = {
    Row("TSOAPSendReceive", "Data transfer", "Prenos", "Prenos"),
    Row("Button1", "Quit", "Prekini", "Prekini"),
    Row("lblSended1", "Transfered:", "Prenešeno:", "Prenešeno:"),
    Row("lblSended2", "[Mb]", "[Mb]", "[Mb]"),
    Row("lblSpeed1", "Current speed:", "Hitrost prenosa:", "Brzina prenosa:"),
    Row("lblSpeed2", "[kb/s]", "[kb/s]", "[kb/s]"),
    Row("lblSpeedAll1", "Speed:", "Skupna hitrost:", "Brzina:"),
    Row("lblSpeedAll2", "[kb/s]", "[kb/s]", "[kb/s]"),
    Row("Panel1", "Panel1", "Panel1", "Panel1"),
};

// The keys differ from those of the captions: "lblSended" here, "lblSended1" there. As keys must
// match exactly, one cannot be used for the other section.
constexpr TranslationRow kWindowFonts[] = {
    Row("TSOAPSendReceive", "MS Sans Serif", "MS Sans Serif", "MS Sans Serif"),
    Row("lblSended", "MS Sans Serif", "MS Sans Serif", "MS Sans Serif"),
    Row("lblSpeed", "MS Sans Serif", "MS Sans Serif", "MS Sans Serif"),
    Row("lblSpeedAll", "MS Sans Serif", "MS Sans Serif", "MS Sans Serif"),
};

constexpr TranslationRow kWindowStrings[] = {
    Row("IDS_3", "Cancel transfer?", "Prekini prenos?", "Prekini prenos?"),
    Row("IDS_4", "Function canceled!", "Funkcija prekinjena!", "Funkcija prekinuta"),
};

// Several Slovenian texts are empty. "Abort" in language 0 therefore gives an empty text; the
// lookup does not fall back to English, so a caller must handle that itself.
constexpr TranslationRow kDialogCaptions[] = {
    Row("Abort", "&Abort", "", "Prekini"),
    Row("All", "&All", "Vsi", "Svi"),
    Row("Cancel", "Cancel", "Prekliči", "Odustani"),
    Row("Confirm", "Confirm", "", "Potvrdi"),
    Row("Error", "Error", "", "Greška"),
    Row("Help", "&Help", "Pomoč", "Pomoć"),
    Row("Ignore", "&Ignore", "", "Ignoriši"),
    Row("Information", "Information", "", "Informacija"),
    Row("No", "&No", "", "Ne"),
    Row("No To All", "N&o to All", "", "Ne za vse"),
    Row("OK", "OK", "OK", "OK"),
    Row("Retry", "&Retry", "", "Ponovi"),
    Row("Warning", "Warning", "", "Upozorenje"),
    Row("Yes", "&Yes", "", "Da"),
    Row("Yes To All", "Yes to &All", "", "Da za vse"),
};

constexpr TranslationRow kWindowCharsets[] = {
    Row("TSOAPSendReceive", "DEFAULT_CHARSET", "DEFAULT_CHARSET", "DEFAULT_CHARSET"),
};

// A row array can be found only if it is listed here. The spans point at the arrays above and copy
// nothing.
constexpr TranslationSection kWindowSections[] = {
    {"captions", kWindowCaptions},       {"fonts", kWindowFonts},
    {"strings", kWindowStrings},         {"dialog captions", kDialogCaptions},
    {"character sets", kWindowCharsets},
};

// Texts are returned as they stand: the %s in IDS_59 is left for the caller to fill in.
constexpr TranslationRow kCatalogue[] = {
    Row("IDS_0", "Service is not available!", "Servis ni na voljo!",
        "Servis nije na raspolaganju !"),
    Row("IDS_1", "Version description:", "Opis verzije:", "Opis verzije"),
    Row("IDS_7", "Document can't be loaded.", "Dokumenta ni mogoče prikazati.",
        "Dokument nije moguće prikazati."),
    Row("IDS_59", "Property file %s is read only", "V datoteko za nastavitve %s ni mogoče pisati",
        "Datoteka za podešavanja %s nije moguće mijenjati"),
    Row("IDS_60", "File must be specified!", "Datoteka mora biti izbrana!",
        "Datoteka mora biti odabrana"),
    Row("IDS_111", "Save document:", "Shrani dokument:", "Sačuvaj dokument"),
    Row("IDS_112",
        "File saved at:", "Dokument je shranjen na lokacijo:", "Dokument je sačuvan na lokaciju:"),
    Row("IDS_191", "Expected structure: DD.MM.YYYY HH:MM:SS",
        "Pričakuje se oblika: DD.MM.YYYY HH:MM:SS", "Očekuje se format: DD.MM.YYYY HH:MM:SS "),
};

constexpr TranslationSection kDataSections[] = {{"strings", kCatalogue}};

constexpr TranslationTable kTransferWindow = {"TSOAPSendReceive", kActiveLanguage, kWindowSections};
constexpr TranslationTable kDataModule = {"TData", kActiveLanguage, kDataSections};

using ascii::EqualsIgnoringCase;

}  // namespace

std::span<const std::string_view, kLanguageCount> Languages() {
  return kLanguages;
}

const TranslationTable& TransferWindowTranslations() {
  return kTransferWindow;
}

const TranslationTable& DataModuleTranslations() {
  return kDataModule;
}

std::optional<std::string_view> TranslatedText(std::string_view component, std::string_view section,
                                               std::string_view key, int language) {
  for (const TranslationTable* table : {&kTransferWindow, &kDataModule}) {
    if (!EqualsIgnoringCase(table->component, component)) {
      continue;
    }
    const int column = language == 0 ? table->activeLanguage : language;
    // Guards the index below, which is column - 1. A language of -1 or 5 ends the search here,
    // before any section is looked at.
    if (column < 1 || column > kLanguageCount) {
      return std::nullopt;
    }
    for (const TranslationSection& part : table->sections) {
      if (!EqualsIgnoringCase(part.name, section)) {
        continue;
      }
      for (const TranslationRow& row : part.rows) {
        // Exact comparison, unlike component and section: "STRINGS" finds the section, but "ids_3"
        // finds no row.
        if (row.key == key) {
          // For "TSOAPSendReceive", "strings", "IDS_3" and language 0, the column is 2 and the
          // index 1, which gives "Prekini prenos?".
          return row.texts[static_cast<std::size_t>(column - 1)];
        }
      }
    }
  }
  return std::nullopt;
}

}  // namespace eolvestra
