#include "DocumentKind.h"

#include <zip.h>

#include <memory>

#include "Fault.h"
#include "platform/xml/XmlDom.h"

namespace eolvestra::sandbox {
namespace {

// A pack's envelope is small; anything far larger is not one, and reading it whole
// would let a crafted archive inflate without bound.
constexpr zip_uint64_t kMaxEnvelopeSize = 8 * 1024 * 1024;

struct ZipCloser {
  // Closes the archive without writing anything back.
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using Zip = std::unique_ptr<zip_t, ZipCloser>;

bool LooksLikeZip(std::string_view octets) {
  // A zip starts with a local file header or, when it has no entries, with the end-of-directory
  // record.
  return octets.starts_with(std::string_view("PK\x03\x04", 4)) ||
         octets.starts_with(std::string_view("PK\x05\x06", 4));
}

Zip OpenZip(std::string_view octets) {
  if (!LooksLikeZip(octets)) return nullptr;
  zip_error_t error;
  zip_error_init(&error);
  // The 0 leaves the buffer with the caller: libzip reads straight from octets, which must
  // therefore outlive the returned Zip.
  zip_source_t* source = zip_source_buffer_create(octets.data(), octets.size(), 0, &error);
  if (!source) {
    zip_error_fini(&error);
    return nullptr;
  }
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  // Opening takes over the source only on success, so it is freed here on failure alone.
  if (!archive) zip_source_free(source);
  zip_error_fini(&error);
  return Zip(archive);
}

// A missing entry gives an empty optional, but one that is present and unreadable or too large
// throws.
std::optional<std::string> ReadEnvelopeEntry(zip_t* archive) {
  zip_int64_t index = zip_name_locate(archive, "envelope.xml", ZIP_FL_NOCASE);
  if (index < 0) return std::nullopt;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(archive, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
      st.size > kMaxEnvelopeSize) {
    ThrowClientFault("envelope.xml of the pack cannot be read");
  }
  std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive, zip_uint64_t(index), 0));
  std::string text(st.size, '\0');
  // A short read counts as failure, since the rest of text would still be zero octets.
  if (!file || zip_fread(file.get(), text.data(), st.size) != zip_int64_t(st.size)) {
    ThrowClientFault("envelope.xml of the pack cannot be read");
  }
  return text;
}

xml::Document ParseEnvelopeXml(std::string_view text) {
  try {
    // Cuts the text at the first NUL. Without one, find returns npos and substr keeps everything.
    return xml::Document::Parse(text.substr(0, text.find('\0')));
  } catch (const Error& e) {
    std::string reason = e.what();
    ThrowClientFault("envelope.xml of the pack is not well-formed: " +
                     reason.substr(0, reason.find('\n')));
  }
}

// A missing step yields an empty node, which TextOf turns into an empty string, so callers need no
// checks along the way.
xml::Node Path(xml::Node node, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    if (!node) return {};
    node = node.ChildElement(name);
  }
  return node;
}

std::string TextOf(const xml::Node& node) {
  if (!node) return {};
  try {
    return node.Text();
  } catch (const Error&) {
    return {};
  }
}

// Own envelopes name the recipient's e-location; both Halcom layouts carry its tax
// number only.
std::string RecipientOf(const xml::Node& root) {
  // The header test comes first because two layouts share the root name "envelope".
  if (root.LocalName() == "envelope" && root.ChildElement("header")) {
    return TextOf(Path(root, {"header", "to", "e_location"}));
  }
  if (root.LocalName() == "envelope") {
    return TextOf(Path(root, {"send_data", "recipient_id", "tax_id"}));
  }
  if (root.LocalName() == "package") {
    return TextOf(Path(root, {"envelope", "receiver", "receiver_identifier"}));
  }
  return {};
}

std::string PackType(const xml::Node& root) {
  if (!root) return "Archive";
  if (root.LocalName() == "package") return "HalcomIclPack";
  if (root.LocalName() == "envelope" && root.ChildElement("send_data")) return "HalcomPack";
  if (root.LocalName() == "envelope") return "Pack";
  return "Archive";
}

std::optional<DocumentKind> RecogniseXml(std::string_view octets) {
  std::string_view s = octets;
  // The byte order mark is skipped for this quick look only; the parser gets the full octets.
  if (s.starts_with("\xEF\xBB\xBF")) s.remove_prefix(3);
  size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || s[first] != '<') return std::nullopt;
  try {
    xml::Document doc = xml::Document::Parse(octets);
    if (!doc.Root()) return std::nullopt;
    return DocumentKind{doc.Root().LocalName(), "XML"};
  } catch (const Error&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> PackRecipient(std::string_view octets) {
  Zip archive = OpenZip(octets);
  if (!archive) return std::nullopt;
  std::optional<std::string> envelope = ReadEnvelopeEntry(archive.get());
  if (!envelope) return std::nullopt;
  xml::Document doc = ParseEnvelopeXml(*envelope);
  return doc.Root() ? RecipientOf(doc.Root()) : std::string();
}

std::optional<DocumentKind> RecogniseDocument(std::string_view octets) {
  if (Zip archive = OpenZip(octets)) {
    // Stays in force when the zip has no envelope or a faulty one.
    std::string type = "Archive";
    try {
      if (auto envelope = ReadEnvelopeEntry(archive.get())) {
        type = PackType(ParseEnvelopeXml(*envelope).Root());
      }
    } catch (const Fault&) {
      // An unreadable envelope still leaves a zip archive.
    }
    return DocumentKind{type, "ZIP"};
  }
  if (octets.starts_with("%PDF-")) return DocumentKind{"Document", "PDF"};
  return RecogniseXml(octets);
}

}  // namespace eolvestra::sandbox
