/*
 * Moves packs between files and memory for a host that names files by UTF-16 path. A set method
 * fills pack_ or halcomPack_ from a pack or an envelope, the add methods put further files into
 * pack_, and a get method serialises the held pack to a file. So a set call has to come before add
 * or get, which otherwise throw through RequirePack or RequireHalcomPack. The public methods do
 * their work inside guard_, whose error text LastError hands out.
 */
#include "surface/UeOlvestraPack.h"

#include <filesystem>
#include <string_view>

#include "pack/EntryNames.h"
#include "pack/UHalcomPack.h"
#include "pack/UPack.h"
#include "platform/base/Errors.h"
#include "platform/os/AnsiText.h"
#include "platform/os/FileAccess.h"
#include "platform/os/FileName.h"
#include "platform/os/FileWriter.h"
#include "service/USOAPFunctions.h"
#include "surface/ObjectTexts.h"

namespace eolvestra {
namespace {

// Slovenian for "description is a mandatory field in a Halcom envelope!"; this sentence is itself
// stored as the description of each added entry.
constexpr std::string_view kEntryDescription = "description je obvezen podatek v Halcom ovojnici!";

std::filesystem::path PathOf(const std::u16string& name) {
  return std::filesystem::path(name);
}

AnsiString A(const std::u16string& wide) {
  return ansi::ToAnsi(wide);
}

std::unique_ptr<TDocument> DocumentEntry(const std::u16string& fileName) {
  // The ANSI form supplies only the stored name and format; the file is opened below by its
  // original UTF-16 name. It stays a named local because name is just a view.
  const AnsiString path = A(fileName);
  auto entry = std::make_unique<TDocument>();
  const std::string_view name = FileNameWithoutDirectory(path);
  CheckFileName(name);
  const std::size_t dot = name.rfind('.');
  // Takes what follows the last dot: "a.tar.gz" gives "gz", while "readme" and "readme." both give
  // an empty format.
  entry->format = dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
  entry->file_name = std::string(name);
  entry->description = std::string(kEntryDescription);
  entry->Content = ReadWholeFile(PathOf(fileName));
  return entry;
}

void WritePackFile(const std::u16string& packFN, const std::string& archive) {
  ReplaceFileContent(PathOf(packFN), archive, FileLockWait());
}

// A get method without a pack still leaves the file it names, as though it had created its
// target before looking for the pack; an existing file keeps its content.
void CreateIfMissing(const std::u16string& packFN) {
  std::error_code error;
  // With the error_code overload, a path that cannot be queried counts as missing instead of
  // throwing.
  if (!std::filesystem::exists(PathOf(packFN), error)) {
    WritePackFile(packFN, {});
  }
}

}  // namespace

TeOlvestraPack::TeOlvestraPack() : TAutoObject(ObjectKind::Pack) {}
// Defaulted here and not in the header, where TPack and THalcomPack are incomplete and unique_ptr
// could not delete them.
TeOlvestraPack::~TeOlvestraPack() = default;

TPack& TeOlvestraPack::RequirePack() {
  if (!pack_) {
    throw Error(ObjectErrorText(ObjectText::kNoPack));
  }
  return *pack_;
}

THalcomPack& TeOlvestraPack::RequireHalcomPack() {
  if (!halcomPack_) {
    throw Error(ObjectErrorText(ObjectText::kNoHalcomPack));
  }
  return *halcomPack_;
}

void TeOlvestraPack::setPackFN(const std::u16string& packFN) {
  guard_([&] {
    // The old pack is gone before the file is read, so if reading throws, pack_ holds a new TPack
    // and is not null.
    pack_ = std::make_unique<TPack>();
    pack_->ReadPack(ReadWholeFile(PathOf(packFN)));
  });
}

void TeOlvestraPack::setHalcomPackFN(const std::u16string& packFN) {
  guard_([&] {
    halcomPack_ = std::make_unique<THalcomPack>();
    halcomPack_->ReadHalcomPack(ReadWholeFile(PathOf(packFN)));
  });
}

void TeOlvestraPack::getPackFN(const std::u16string& packFN) {
  guard_([&] {
    if (!pack_) CreateIfMissing(packFN);
    // The archive is built in full before WritePackFile starts, so an exception from RequirePack
    // or WritePack leaves the target's content alone.
    WritePackFile(packFN, RequirePack().WritePack());
  });
}

void TeOlvestraPack::getHalcomPackFN(const std::u16string& packFN) {
  guard_([&] {
    if (!halcomPack_) CreateIfMissing(packFN);
    WritePackFile(packFN, RequireHalcomPack().WriteHalcomPack());
  });
}

void TeOlvestraPack::getHalcomIclPackFN(const std::u16string& packFN) {
  guard_([&] {
    if (!halcomPack_) CreateIfMissing(packFN);
    WritePackFile(packFN, RequireHalcomPack().WriteHalcomIclPack());
  });
}

void TeOlvestraPack::addDocumentFN(const std::u16string& packFN) {
  guard_([&] {
    // Checked first, so that a missing pack is reported before the file is touched.
    TPack& pack = RequirePack();
    pack.SetDocument(DocumentEntry(packFN));
  });
}

void TeOlvestraPack::addAttachmentFN(const std::u16string& packFN) {
  guard_([&] {
    TPack& pack = RequirePack();
    pack.GetAttachments().Add(DocumentEntry(packFN));
  });
}

void TeOlvestraPack::setEnvelopeFN(const std::u16string& EnvelopeFN) {
  guard_([&] {
    pack_ = std::make_unique<TPack>();
    pack_->LoadEnvelope(ReadWholeFile(PathOf(EnvelopeFN)), nullptr);
  });
}

void TeOlvestraPack::setHalcomEnvelopeFN(const std::u16string& EnvelopeFN,
                                         const std::u16string& GUID,
                                         const std::u16string& IssuerTaxPrefix,
                                         const std::u16string& RecipientTaxPrefix) {
  guard_([&] {
    halcomPack_ = std::make_unique<THalcomPack>();
    // Unlike setEnvelopeFN, this passes the path on, not the file's bytes.
    halcomPack_->LoadHalcomEnvelopeFile(PathOf(EnvelopeFN), A(GUID), A(IssuerTaxPrefix),
                                        A(RecipientTaxPrefix));
  });
}

// The input is a plain Halcom envelope here too; only the writer differs.
void TeOlvestraPack::setHalcomEnvelopeIclFN(const std::u16string& EnvelopeFN,
                                            const std::u16string& GUID,
                                            const std::u16string& IssuerTaxPrefix,
                                            const std::u16string& RecipientTaxPrefix) {
  // Needs no guard_ of its own, as the called method has one. The ICL form is chosen later, by
  // calling getHalcomIclPackFN.
  setHalcomEnvelopeFN(EnvelopeFN, GUID, IssuerTaxPrefix, RecipientTaxPrefix);
}

}  // namespace eolvestra
