#pragma once
#include <memory>
#include <string>

#include "platform/base/AutoObject.h"
#include "platform/base/TextEncoding.h"
#include "surface/MethodGuard.h"

namespace eolvestra {

class TPack;
class THalcomPack;

// The pack object: one pack in the library's own envelope format and one Halcom pack,
// independent of each other. Setting a pack replaces the current one of its kind.
class TeOlvestraPack : public TAutoObject {
 public:
  TeOlvestraPack();
  ~TeOlvestraPack() override;

  void setPackFN(const std::u16string& packFN);
  void setHalcomPackFN(const std::u16string& packFN);
  void getPackFN(const std::u16string& packFN);
  void getHalcomPackFN(const std::u16string& packFN);
  void addDocumentFN(const std::u16string& packFN);
  void addAttachmentFN(const std::u16string& packFN);
  void setEnvelopeFN(const std::u16string& EnvelopeFN);
  void setHalcomEnvelopeFN(const std::u16string& EnvelopeFN, const std::u16string& GUID,
                           const std::u16string& IssuerTaxPrefix,
                           const std::u16string& RecipientTaxPrefix);
  void setHalcomEnvelopeIclFN(const std::u16string& EnvelopeFN, const std::u16string& GUID,
                              const std::u16string& IssuerTaxPrefix,
                              const std::u16string& RecipientTaxPrefix);
  void getHalcomIclPackFN(const std::u16string& packFN);

  const Utf8String& LastError() const { return guard_.LastError(); }
  // The current packs, null until set.
  TPack* Pack() const { return pack_.get(); }
  THalcomPack* HalcomPack() const { return halcomPack_.get(); }

 private:
  TPack& RequirePack();
  THalcomPack& RequireHalcomPack();

  std::unique_ptr<TPack> pack_;
  std::unique_ptr<THalcomPack> halcomPack_;
  MethodGuard guard_;
};

}  // namespace eolvestra
