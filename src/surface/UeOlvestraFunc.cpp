#include "surface/UeOlvestraFunc.h"

#include <charconv>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "BuildSettings.h"
#include "platform/base/AsciiText.h"
#include "platform/base/Errors.h"
#include "platform/os/AnsiText.h"
#include "platform/os/FileAccess.h"
#include "platform/os/FileWriter.h"
#include "platform/os/SecureZero.h"
#include "platform/os/SpoolFile.h"
#include "service/MultipartSplitter.h"
#include "service/USOAPFunctions.h"
#include "support/Kodiranje.h"
#include "surface/ObjectTexts.h"

namespace eolvestra {
namespace {

using ansi::ToAnsi;
using ansi::ToWide;

// A decimal floating-point number with an optional sign; no infinities, NaNs or hex.
bool ReadNumber(std::string_view text, double& value) {
  // The sign is taken off by hand because std::from_chars refuses a leading plus. A minus is
  // dropped as well, so "-2" yields 2; that is enough for StrToBool, which only asks whether the
  // value is zero.
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    digits.remove_prefix(1);
  }
  // Without this test std::from_chars would accept "inf" and "nan". It also refuses a second sign,
  // as in "+-1", and a sign standing alone.
  if (digits.empty() ||
      !((digits.front() >= '0' && digits.front() <= '9') || digits.front() == '.')) {
    return false;
  }
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                            std::chars_format::general);
  // The whole text must be used up: "1x" and "1 " fail because parsing stops early. "1e999" fails
  // with a range error, so StrToBool ends up refusing it.
  return error == std::errc() && end == digits.data() + digits.size();
}

// Built from the wide name directly, so a file name may hold characters that the 8-bit code page
// lacks.
std::filesystem::path PathOf(const std::u16string& name) {
  return std::filesystem::path(name);
}

// A received document written to its file as it arrives. The file is first touched by the
// first octet, so a call that fails before any arrives leaves no trace and reports the
// service's failure.
class ReceivedFile final : public AttachmentSink {
 public:
  explicit ReceivedFile(std::filesystem::path target) : target_(std::move(target)) {}
  void Append(std::string_view octets) override { Writer().Write(octets); }
  // Drops what was written without committing it; the next Append opens a new writer and starts
  // from the beginning.
  void Clear() override { writer_.reset(); }
  // An answer without a document gives an empty file.
  void Commit() { Writer().Commit(); }

 private:
  FileWriter& Writer() {
    if (!writer_) writer_.emplace(target_, FileLockWait());
    return *writer_;
  }
  std::filesystem::path target_;
  std::optional<FileWriter> writer_;  // destroyed without Commit, it leaves the target as it was
};

// Wide text to the 8-bit code page.
AnsiString A(const std::u16string& wide) {
  return ToAnsi(wide);
}

// The password and the coding suffix, in one buffer that is cleared when it goes.
SecretText<char> CodingKey(const std::u16string& password) {
  const SecretText<char> password8(A(password));
  std::string key;
  key.reserve(password8.get().size() + std::string_view(settings::kCodingSuffix).size());
  key.append(password8.get()).append(settings::kCodingSuffix);
  return SecretText<char>(std::move(key));
}

}  // namespace

// Numbers are tried first: "0.0" is false, "0.5" and "-2" are true. Blanks around the text are not
// trimmed, so " True" is refused.
bool StrToBool(AnsiStringView ansi) {
  double number = 0;
  if (ReadNumber(ansi, number)) {
    return number != 0;
  }
  if (ascii::EqualsIgnoringCase(ansi, "True")) {
    return true;
  }
  if (ascii::EqualsIgnoringCase(ansi, "False")) {
    return false;
  }
  throw EConvertError(ObjectErrorText(ObjectText::kNotABoolean, {ansi::AnsiToUtf8(ansi)}));
}

// The address is stored, not worked out on use, so this must follow each change of a switch or
// calls keep going to the previous endpoint.
void SelectEndpoint() {
  SetEndpointAddress(ServiceEndpointUrl(UseSSL(), UseTest()));
}

void TeOlvestraFunc::login(const std::u16string& userName, const std::u16string& password,
                           std::u16string& GUID) {
  GUID.clear();
  guard_([&] { GUID = SOAPLogin(A(userName), SecretText<char>(A(password))); });
}

void TeOlvestraFunc::sendDocument(const std::u16string& document, const std::u16string& isArchived,
                                  std::u16string& Result) {
  Result.clear();
  guard_([&] {
    const AnsiString flag = A(isArchived);
    // An empty flag means false here, although StrToBool itself throws on empty text;
    // sendDocumentFN has no such exception and refuses it.
    const bool archived = flag.empty() ? false : StrToBool(flag);
    Result = SOAPSendDocument(A(document), archived);
  });
}

void TeOlvestraFunc::sendDocumentFN(const std::u16string& documentFN,
                                    const std::u16string& isArchived, std::u16string& Result) {
  Result.clear();
  guard_([&] {
    // The file is opened (and, unless it can be read as it goes out, read) before the flag
    // is looked at; it stays open until the call returns. One that can be read only once
    // (a pipe) is copied aside, so that it too goes out by its length and is never held in
    // memory whole.
    SendFile file(PathOf(documentFN));
    std::optional<SpoolFile> copy;
    if (!file.Streamed()) copy.emplace(file);
    const bool archived = StrToBool(A(isArchived));
    HttpBodySource& source = copy ? static_cast<HttpBodySource&>(*copy) : file;
    Result = source.Size() > 0 ? SOAPSendDocument(source, archived)
                               : SOAPSendDocument(std::string(), archived);
  });
}

void TeOlvestraFunc::receiveDocumentFN(std::int32_t docId, const std::u16string& documentFN) {
  guard_([&] {
    // The document's octets go to disk unchanged, as they arrive; a code page round trip
    // could alter them.
    ReceivedFile file(PathOf(documentFN));
    // If this throws, Commit is skipped and the destructor of `file` leaves an existing target as
    // it was.
    SOAPReceiveDocument(docId, file);
    file.Commit();
  });
}

void TeOlvestraFunc::changePassword(const std::u16string& oldPassword,
                                    const std::u16string& newPassword) {
  guard_([&] {
    SOAPChangePassword(SecretText<char>(A(oldPassword)), SecretText<char>(A(newPassword)));
  });
}

void TeOlvestraFunc::receiveDocumentCommit(std::int32_t docId, std::int16_t isArchived) {
  // Any non-zero value counts as true, which covers both 1 and the -1 that automation uses for
  // true.
  guard_([&] { SOAPReceiveDocumentCommit(docId, isArchived != 0); });
}

void TeOlvestraFunc::getMyRoles(std::u16string& Result) {
  Result.clear();
  guard_([&] { Result = SOAPGetMyRoles(); });
}

void TeOlvestraFunc::getMyRolesByApp(const std::u16string& applicationName,
                                     std::u16string& Result) {
  Result.clear();
  guard_([&] { Result = SOAPGetMyRolesByApp(A(applicationName)); });
}

void TeOlvestraFunc::transformDocument(const std::u16string& docB64Encoded,
                                       const std::u16string& docFormatOut, std::u16string& Result) {
  Result.clear();
  // The Base64 text is handed over wide, with no code page conversion; only the format name goes
  // through A.
  guard_([&] { Result = SOAPTransformDocument(docB64Encoded, A(docFormatOut)); });
}

void TeOlvestraFunc::transformDocumentByType(const std::u16string& docB64Encoded,
                                             const std::u16string& docType,
                                             const std::u16string& docFormatIn,
                                             const std::u16string& docFormatOut,
                                             std::u16string& Result) {
  Result.clear();
  guard_([&] {
    Result =
        SOAPTransformDocumentByType(docB64Encoded, A(docType), A(docFormatIn), A(docFormatOut));
  });
}

void TeOlvestraFunc::findELocations(const std::u16string& filter, std::u16string& Result) {
  Result.clear();
  guard_([&] { Result = SOAPFindELocations(A(filter)); });
}

void TeOlvestraFunc::getELocationByELocationId(const std::u16string& eLocationId,
                                               std::u16string& Result) {
  Result.clear();
  guard_([&] { Result = SOAPGetELocationByELocationId(A(eLocationId)); });
}

void TeOlvestraFunc::getDocumentList(const std::u16string& taxNumber,
                                     const std::u16string& filterXml, std::u16string& Result) {
  Result.clear();
  guard_([&] { Result = SOAPGetDocumentList(A(taxNumber), A(filterXml)); });
}

void TeOlvestraFunc::getDocumentTypeAndFormat(const std::u16string& docB64Encoded,
                                              std::u16string& Result) {
  Result.clear();
  guard_([&] { Result = SOAPGetDocumentTypeAndFormat(docB64Encoded); });
}

void TeOlvestraFunc::version(std::u16string& Result) {
  Result.clear();
  guard_([&] { Result = SOAPVersion(); });
}

void TeOlvestraFunc::checkGUID(const std::u16string& inStr, std::u16string& Result) {
  Result = u"0";
  guard_([&] {
    const SecretText<char16_t> answer(SOAPCheckGuid(inStr));
    Result = answer.get() != inStr ? u"-1" : u"0";
  });
}

// No guard: LastError stays as it was and a failure goes straight to the boundary.
void TeOlvestraFunc::zakodiraj(const std::u16string& inText, const std::u16string& inPassword,
                               std::u16string& Result) {
  Result = ToWide(CodeText(A(inText), CodingKey(inPassword).get()));
}

void TeOlvestraFunc::odkodiraj(const std::u16string& inText, const std::u16string& inPassword,
                               std::u16string& Result) {
  Result = ToWide(DecodeText(A(inText), CodingKey(inPassword).get()));
}

void TeOlvestraFunc::isUserEDIEnabled(const std::u16string& userName,
                                      const std::u16string& password, const std::u16string& TaxId,
                                      std::int32_t& Result) {
  Result = 0;
  guard_(
      [&] { Result = SOAPIsUserEDIEnabled(A(userName), SecretText<char>(A(password)), A(TaxId)); });
}

void TeOlvestraFunc::isCompanyEDIEnabled(const std::u16string& TaxId, std::u16string& Result) {
  Result.clear();
  guard_([&] { Result = SOAPIsCompanyEDIEnabled(A(TaxId)); });
}

void TeOlvestraFunc::getDocumentListUnaccepted(const std::u16string& taxNumber,
                                               const std::u16string& filterXml,
                                               std::u16string& Result) {
  Result.clear();
  guard_([&] { Result = SOAPGetDocumentListUnaccepted(A(taxNumber), A(filterXml)); });
}

void TeOlvestraFunc::useSSL(const std::u16string& isSecure) {
  guard_([&] {
    // The text is parsed before the switch is set, so an invalid value leaves both the switch and
    // the endpoint untouched.
    SetUseSSL(StrToBool(A(isSecure)));
    SelectEndpoint();
  });
}

void TeOlvestraFunc::useTest(const std::u16string& isTestEnv) {
  guard_([&] {
    SetUseTest(StrToBool(A(isTestEnv)));
    // The address is rebuilt from both switches, not just this one, so useSSL and useTest may be
    // called in either order with the same outcome.
    SelectEndpoint();
  });
}

}  // namespace eolvestra
