#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "pack/UPack.h"

// Packs of the Halcom network: the plain Halcom envelope (read and written) and the Icl
// envelope (written only), both kept in the ordinary envelope model.
namespace eolvestra {

enum class HalcomField;
struct HalcomElement;

class THalcomPack : public TPack {
 public:
  // Reads the Halcom pack held in archive; failures are shown through ShowMessage, not
  // raised, and what was read before them stays.
  void ReadHalcomPack(std::string_view archive);
  // Mode "0": source is the envelope text, contents come from the entries of an archive.
  // Mode "1": source is the path of an envelope file, contents come from files in its
  // folder, and a non-empty guid is kept as the parameter "quilbex_guid". Empty prefixes
  // mean "SI". Failures propagate.
  void LoadHalcomEnvelope(std::string_view mode, const AnsiString& source, const AnsiString& guid,
                          const AnsiString& issuerTaxPrefix, const AnsiString& recipientTaxPrefix,
                          TZipReader* entries = nullptr);
  // Mode "1" for an envelope file named by the host's path (UTF-8 on every platform, so no
  // character of a folder's name is lost to the code page).
  void LoadHalcomEnvelopeFile(const std::filesystem::path& envelopeFile, const AnsiString& guid,
                              const AnsiString& issuerTaxPrefix,
                              const AnsiString& recipientTaxPrefix);
  Utf8String BuildHalcomEnvelopeXml() const;
  std::string WriteHalcomPack();

  Utf8String BuildHalcomIclEnvelopeXml() const;
  std::string WriteHalcomIclPack();

 private:
  void ReadField(HalcomField field, Node parent, std::string_view name,
                 const AnsiString& issuerPrefix, const AnsiString& recipientPrefix,
                 AnsiString& externalDocId);
  AnsiString FieldText(HalcomField field) const;
  // The envelope text of a layout: its elements in table order, then the attachments.
  template <std::size_t N>
  Utf8String WriteLayout(std::string_view rootName, const HalcomElement (&layout)[N],
                         bool withLocation) const;
  void LoadHalcomText(std::string text, const AnsiString& issuerTaxPrefix,
                      const AnsiString& recipientTaxPrefix,
                      const std::function<void(TDocument&)>& loadContent);
};

}  // namespace eolvestra
