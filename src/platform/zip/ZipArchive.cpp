#include "platform/zip/ZipArchive.h"

#include <libdeflate.h>
#include <zip.h>

#include <array>
#include <optional>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/base/AsciiText.h"
#include "platform/base/FixedText.h"
#include "platform/os/AnsiText.h"
#include "platform/os/CodePage.h"
#include "platform/zip/EntryDeflater.h"

namespace eolvestra::zip {
namespace {

// The kit's own texts; libzip's are its zip_error_strerror.
enum class ZipText { kEntryNotFound, kEntrySizeMismatch, kUnsupportedMethod, kNative };

std::string ZipErrorText(ZipText text, std::initializer_list<std::string_view> args) {
  static constexpr std::string_view kTexts[] = {
      "File \"%s\" not found", "File \"%s\" does not match its declared size",
      "File \"%s\" is compressed with %s, which this library cannot read",
      "%s - Native error: %s",  // the message, the native number in five digits
  };
  static_assert(std::size(kTexts) == static_cast<std::size_t>(ZipText::kNative) + 1);
  return FillText(kTexts[static_cast<std::size_t>(text)], args);
}

std::string NativeText(std::string_view message, int native) {
  char number[16];
  std::snprintf(number, sizeof number, "%05d", native);
  return ZipErrorText(ZipText::kNative, {message, number});
}

[[noreturn]] void ThrowLibzip(zip_error_t* error) {
  int code = zip_error_code_zip(error);
  if (code == ZIP_ER_NOZIP) throw ZipError(zip_error_strerror(error), kNotAnArchive);
  throw ZipError(zip_error_strerror(error), kLibraryBase + code);
}

[[noreturn]] void ThrowNotAnArchive() {
  zip_error_t error;
  zip_error_init_with_code(&error, ZIP_ER_NOZIP);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  throw ZipError(text, kNotAnArchive);
}

[[noreturn]] void ThrowFromArchive(zip_t* za) {
  ThrowLibzip(zip_get_error(za));
}

// The compression methods of the zip format's application note, by number.
std::string MethodName(zip_uint16_t method) {
  static constexpr struct {
    zip_uint16_t number;
    const char* name;
  } kMethods[] = {{1, "Shrink"},
                  {2, "Reduce"},
                  {3, "Reduce"},
                  {4, "Reduce"},
                  {5, "Reduce"},
                  {6, "Implode"},
                  {9, "Deflate64"},
                  {10, "PKWARE DCL Implode"},
                  {12, "BZIP2"},
                  {14, "LZMA"},
                  {18, "IBM TERSE"},
                  {19, "IBM LZ77"},
                  {93, "Zstandard"},
                  {94, "MP3"},
                  {95, "XZ"},
                  {96, "JPEG"},
                  {97, "WavPack"},
                  {98, "PPMd"},
                  {99, "AES encryption"}};
  for (const auto& known : kMethods) {
    if (known.number == method) {
      return std::string(known.name) + " (method " + std::to_string(method) + ")";
    }
  }
  return "method " + std::to_string(method);
}

// Raw 8-bit octets of a DOS code page as UTF-8; nothing when the system lacks the code page.
std::optional<std::string> DecodeDos(std::string_view raw, const char* codePage) {
  static const auto characters = [](const char* name) -> std::optional<ansi::ByteCharacters> {
    try {
      return ansi::SystemCodePage(name);
    } catch (const Error&) {
      return std::nullopt;
    }
  };
  static const std::optional<ansi::ByteCharacters> k852 = characters("CP852");
  static const std::optional<ansi::ByteCharacters> k437 = characters("CP437");
  const std::optional<ansi::ByteCharacters>& table =
      std::strcmp(codePage, "CP852") == 0 ? k852 : k437;
  if (!table) return std::nullopt;
  std::u16string wide;
  for (unsigned char b : raw) wide.push_back((*table)[b] != 0 ? (*table)[b] : u'\uFFFD');
  return ansi::Utf16ToUtf8(wide);
}

// Whether a name stored without the UTF-8 flag, in the 8-bit code page of the program that
// wrote it, reads as `name`: the process code page (the ANSI one of Windows kits), the OEM
// code page of Slovenian systems, or the zip format's own.
bool RawNameMatches(std::string_view raw, std::string_view name) {
  if (ascii::EqualsIgnoringCase(ansi::AnsiToUtf8(raw), name)) return true;
  for (const char* codePage : {"CP852", "CP437"}) {
    const std::optional<std::string> decoded = DecodeDos(raw, codePage);
    if (decoded && ascii::EqualsIgnoringCase(*decoded, name)) return true;
  }
  return false;
}

// The end-of-central-directory record alone: a valid zip with no entries.
constexpr char kEmptyZip[22] = {'P', 'K', 5, 6};

// A libzip source over a caller's byte string. Writing supports cloning: the unchanged
// front of the archive stays where it is and only what follows is rewritten, so adding an
// entry costs its own size, not the archive's. While writing, the original bytes from the
// cloned length on are kept aside so libzip can still read them.
// What it saves over libzip's own buffer source: that one must own a malloc'd copy of the
// archive (libzip 1.7.3 frees the octets it cloned from, ASan shows) and its result is
// copied out after every close, so a written pack costs twice its size at its peak, and
// adding entries one by one (bench AddPackEntry/512_attachments_one_by_one) took 890 ms
// against 599 ms with this source; WritePack in one go measured the same with either.
class MemorySource {
 public:
  explicit MemorySource(std::string& bytes) : bytes_(bytes) { zip_error_init(&error_); }
  ~MemorySource() { zip_error_fini(&error_); }
  MemorySource(const MemorySource&) = delete;
  MemorySource& operator=(const MemorySource&) = delete;

  static zip_int64_t Callback(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    return static_cast<MemorySource*>(self)->Command(data, len, cmd);
  }

 private:
  zip_int64_t Command(void* data, zip_uint64_t len, zip_source_cmd_t cmd);

  size_t OriginalSize() const { return writing_ ? kept_ + tail_.size() : bytes_.size(); }
  zip_int64_t Read(void* data, zip_uint64_t len);
  zip_int64_t Stat(void* data, zip_uint64_t len);
  zip_int64_t BeginWrite(zip_uint64_t keep);
  zip_int64_t Write(const void* data, zip_uint64_t len);
  zip_int64_t SeekWrite(void* data, zip_uint64_t len);
  void EndWrite(bool commit);
  zip_int64_t Fail(int code) {
    zip_error_set(&error_, code, 0);
    return -1;
  }

  std::string& bytes_;
  bool writing_ = false;
  size_t kept_ = 0;
  std::string tail_;
  size_t readPos_ = 0;
  size_t writePos_ = 0;
  zip_error_t error_;
};

zip_int64_t MemorySource::Command(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      readPos_ = 0;
      return 0;
    case ZIP_SOURCE_READ:
      return Read(data, len);
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
      return 0;
    case ZIP_SOURCE_STAT:
      return Stat(data, len);
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&error_, data, len);
    case ZIP_SOURCE_SEEK: {
      zip_int64_t pos =
          zip_source_seek_compute_offset(readPos_, OriginalSize(), data, len, &error_);
      if (pos < 0) return -1;
      readPos_ = static_cast<size_t>(pos);
      return 0;
    }
    case ZIP_SOURCE_TELL:
      return static_cast<zip_int64_t>(readPos_);
    case ZIP_SOURCE_BEGIN_WRITE:
      return BeginWrite(0);
    case ZIP_SOURCE_BEGIN_WRITE_CLONING:
      return BeginWrite(len);
    case ZIP_SOURCE_WRITE:
      return Write(data, len);
    case ZIP_SOURCE_SEEK_WRITE:
      return SeekWrite(data, len);
    case ZIP_SOURCE_TELL_WRITE:
      return static_cast<zip_int64_t>(writePos_);
    case ZIP_SOURCE_COMMIT_WRITE:
      EndWrite(true);
      return 0;
    case ZIP_SOURCE_ROLLBACK_WRITE:
      EndWrite(false);
      return 0;
    case ZIP_SOURCE_REMOVE:
      bytes_.clear();
      return 0;
    case ZIP_SOURCE_ACCEPT_EMPTY:
      return 0;  // an empty stream is not a zip
    case ZIP_SOURCE_SUPPORTS:
      return ZIP_SOURCE_SUPPORTS_WRITABLE |
             ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_BEGIN_WRITE_CLONING) |
             ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_ACCEPT_EMPTY);
    default:
      return Fail(ZIP_ER_OPNOTSUPP);
  }
}

zip_int64_t MemorySource::Read(void* data, zip_uint64_t len) {
  size_t size = OriginalSize();
  size_t n = readPos_ < size ? std::min<size_t>(len, size - readPos_) : 0;
  char* out = static_cast<char*>(data);
  size_t front = 0;
  if (!writing_) {
    front = n;
  } else if (readPos_ < kept_) {
    front = std::min(n, kept_ - readPos_);
  }
  std::memcpy(out, bytes_.data() + readPos_, front);
  if (n > front) std::memcpy(out + front, tail_.data() + (readPos_ + front - kept_), n - front);
  readPos_ += n;
  return static_cast<zip_int64_t>(n);
}

zip_int64_t MemorySource::Stat(void* data, zip_uint64_t len) {
  auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &error_);
  if (!st) return -1;
  zip_stat_init(st);
  st->size = OriginalSize();
  st->valid |= ZIP_STAT_SIZE;
  return sizeof(zip_stat_t);
}

zip_int64_t MemorySource::BeginWrite(zip_uint64_t keep) {
  if (writing_ || keep > bytes_.size()) return Fail(ZIP_ER_INVAL);
  if (keep == 0 && !bytes_.empty()) {
    tail_ = std::move(bytes_);
    bytes_.clear();
  } else {  // a new archive keeps the room reserved for it
    tail_.assign(bytes_, keep);
    bytes_.resize(keep);
  }
  kept_ = keep;
  writePos_ = keep;
  writing_ = true;
  return 0;
}

zip_int64_t MemorySource::Write(const void* data, zip_uint64_t len) {
  if (!writing_) return Fail(ZIP_ER_INVAL);
  const char* in = static_cast<const char*>(data);
  if (writePos_ > bytes_.size()) bytes_.resize(writePos_);
  size_t over = std::min<size_t>(len, bytes_.size() - writePos_);
  std::memcpy(bytes_.data() + writePos_, in, over);
  bytes_.append(in + over, len - over);
  writePos_ += len;
  return static_cast<zip_int64_t>(len);
}

zip_int64_t MemorySource::SeekWrite(void* data, zip_uint64_t len) {
  zip_int64_t pos = zip_source_seek_compute_offset(writePos_, bytes_.size(), data, len, &error_);
  if (pos < 0) return -1;
  // The cloned front belongs to the original archive and is never written over.
  if (static_cast<size_t>(pos) < kept_) return Fail(ZIP_ER_INVAL);
  writePos_ = static_cast<size_t>(pos);
  return 0;
}

void MemorySource::EndWrite(bool commit) {
  if (!commit) {
    bytes_.resize(kept_);
    bytes_ += tail_;
  }
  tail_ = std::string();
  kept_ = 0;
  writing_ = false;
}

struct ArchiveCloser {
  void operator()(zip_t* za) const { zip_discard(za); }
};
struct FileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
struct SourceFree {
  void operator()(zip_source_t* src) const { zip_source_free(src); }
};
using SourcePtr = std::unique_ptr<zip_source_t, SourceFree>;
struct DecompressorFree {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

thread_local Inflater tInflater = Inflater::kLibdeflate;

// Deflate expands at most 1032:1; a declared size beyond that is a lie.
zip_uint64_t PlausibleSize(zip_uint64_t compressed) {
  return compressed * 1032 + (1u << 20);
}

// A deflated entry read whole: its raw octets through libzip, inflated by libdeflate into
// exactly the declared size and checked against the directory's CRC-32. Nothing when any of
// that fails or does not apply, so that libzip's own reading answers and names the fault.
std::optional<std::string> InflateWhole(zip_t* za, zip_uint64_t at, const zip_stat_t& st,
                                        size_t archiveSize) {
  constexpr zip_uint64_t kNeeded = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC |
                                   ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
  if (tInflater != Inflater::kLibdeflate || (st.valid & kNeeded) != kNeeded ||
      st.comp_method != ZIP_CM_DEFLATE || st.encryption_method != ZIP_EM_NONE ||
      st.comp_size > archiveSize || st.size > PlausibleSize(st.comp_size) ||
      st.size > std::string().max_size()) {
    return std::nullopt;
  }
  std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(za, at, ZIP_FL_COMPRESSED));
  if (!file) return std::nullopt;
  std::string raw(static_cast<size_t>(st.comp_size), '\0');
  if (zip_fread(file.get(), raw.data(), st.comp_size) != static_cast<zip_int64_t>(st.comp_size)) {
    return std::nullopt;
  }
  std::unique_ptr<libdeflate_decompressor, DecompressorFree> inflater(
      libdeflate_alloc_decompressor());
  if (!inflater) return std::nullopt;
  std::string out(static_cast<size_t>(st.size), '\0');
  // Without an actual-size argument libdeflate fails unless the stream fills out exactly.
  if (libdeflate_deflate_decompress(inflater.get(), raw.data(), raw.size(), out.data(), out.size(),
                                    nullptr) != LIBDEFLATE_SUCCESS ||
      libdeflate_crc32(0, out.data(), out.size()) != st.crc) {
    return std::nullopt;
  }
  return out;
}

zip_t* OpenFromSource(zip_source_t* src, int flags) {
  zip_error_t error;
  zip_error_init(&error);
  zip_t* za = zip_open_from_source(src, flags, &error);
  if (!za) {
    zip_source_free(src);
    struct Fini {
      zip_error_t* e;
      ~Fini() { zip_error_fini(e); }
    } fini{&error};
    ThrowLibzip(&error);
  }
  return za;
}

SourcePtr BufferSource(const void* data, size_t size) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* src = zip_source_buffer_create(data, size, 0, &error);
  if (!src) {
    std::string text = zip_error_strerror(&error);
    int code = zip_error_code_zip(&error);
    zip_error_fini(&error);
    throw ZipError(text, kLibraryBase + code);
  }
  return SourcePtr(src);
}

// Room for what the pending entries add, grown geometrically so that repeated additions
// to one growing archive do not reallocate it every time.
void Reserve(std::string& bytes, size_t extra) {
  size_t needed = bytes.size() + extra;
  if (needed > bytes.capacity()) bytes.reserve(std::max(needed, bytes.capacity() * 2));
}

// libzip's own reading, checked against the size the directory declares.
std::string ReadThroughLibzip(zip_t* za, zip_uint64_t at, const zip_stat_t& st,
                              std::string_view name) {
  std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(za, at, 0));
  if (!file) ThrowFromArchive(za);

  const auto mismatch = [&] {
    return ZipError(ZipErrorText(ZipText::kEntrySizeMismatch, {name}), kEntrySizeMismatch);
  };
  // Grow with the data actually read: a header that declares gigabytes over a few bytes
  // must not make us take the memory first.
  const zip_uint64_t declared = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
  // The compressed size bounds what an honest deflated entry needs up front; other methods
  // still read in full, only in more steps.
  constexpr zip_uint64_t kMaxStep = 64u << 20;
  const zip_uint64_t plausible =
      (st.valid & ZIP_STAT_COMP_SIZE) ? PlausibleSize(st.comp_size) : kMaxStep;
  const zip_uint64_t step = std::max<zip_uint64_t>(1, std::min({declared, plausible, kMaxStep}));
  std::string out;
  out.reserve(static_cast<size_t>(step));
  while (out.size() < declared) {
    zip_uint64_t want = std::min<zip_uint64_t>(step, declared - out.size());
    size_t at0 = out.size();
    out.resize(at0 + static_cast<size_t>(want));
    zip_int64_t n = zip_fread(file.get(), out.data() + at0, want);
    if (n < 0) ThrowLibzip(zip_file_get_error(file.get()));
    out.resize(at0 + static_cast<size_t>(n));
    if (n == 0) break;
  }
  if (out.size() != declared) throw mismatch();
  // One byte past the declared size tells a longer entry from an exact one. It is read
  // apart: growing `out` by one byte at its full size could double its memory.
  char probe;
  zip_int64_t extra = zip_fread(file.get(), &probe, 1);
  if (extra < 0) ThrowLibzip(zip_file_get_error(file.get()));
  if (extra > 0) throw mismatch();
  return out;
}

}  // namespace

UseInflater::UseInflater(Inflater inflater) : previous_(tInflater) {
  tInflater = inflater;
}
UseInflater::~UseInflater() {
  tInflater = previous_;
}

ZipError::ZipError(std::string_view message, int native)
    : Error(NativeText(message, native)), native_(native) {}

struct Archive::Impl {
  std::string* bytes = nullptr;
  // The octets of an archive opened read-only; empty for one opened for adding.
  std::string_view octets;
  bool created = false;
  // Declared before the archive so that they outlive libzip's use of them.
  std::unique_ptr<MemorySource> source;
  EntryDeflater deflater;
  std::vector<std::unique_ptr<std::string>> pending;
  size_t pendingSize = 0;
  std::unique_ptr<zip_t, ArchiveCloser> za;

  zip_int64_t Locate(std::string_view name) const {
    std::string key(name);
    zip_int64_t index = zip_name_locate(za.get(), key.c_str(), 0);
    if (index < 0) index = zip_name_locate(za.get(), key.c_str(), ZIP_FL_NOCASE);
    if (index < 0) index = LocateRaw(name);
    return index;
  }
  // libzip reads a name without the UTF-8 flag as code page 437, so one written in another
  // 8-bit code page is found only by its raw octets.
  zip_int64_t LocateRaw(std::string_view name) const {
    const bool ascii = std::all_of(name.begin(), name.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) return -1;
    const zip_int64_t count = zip_get_num_entries(za.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
      const char* raw = zip_get_name(za.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
      if (raw && RawNameMatches(raw, name)) return i;
    }
    return -1;
  }
};

Archive::Archive(std::string& bytes, bool createNew) : impl_(std::make_unique<Impl>()) {
  if (createNew) bytes.clear();
  if (!createNew && bytes.empty()) ThrowNotAnArchive();
  impl_->bytes = &bytes;
  impl_->created = createNew;
  impl_->source = std::make_unique<MemorySource>(bytes);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* src =
      zip_source_function_create(MemorySource::Callback, impl_->source.get(), &error);
  if (!src) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw ZipError(text, kLibraryBase + ZIP_ER_MEMORY);
  }
  zip_error_fini(&error);
  impl_->za.reset(OpenFromSource(src, createNew ? ZIP_CREATE | ZIP_TRUNCATE : 0));
}

Archive::Archive(std::string_view octets) : impl_(std::make_unique<Impl>()) {
  if (octets.empty()) ThrowNotAnArchive();
  impl_->octets = octets;
  SourcePtr src = BufferSource(octets.data(), octets.size());
  impl_->za.reset(OpenFromSource(src.release(), ZIP_RDONLY));
}

Archive::~Archive() = default;

void Archive::Add(std::string_view name, std::string data, std::time_t modified) {
  auto& held = impl_->pending.emplace_back(std::make_unique<std::string>(std::move(data)));
  AddView(name, *held, modified);
}

void Archive::AddView(std::string_view name, std::string_view data, std::time_t modified) {
  zip_t* za = impl_->za.get();
  SourcePtr src(impl_->deflater.Source(data));
  std::string key(name);
  // An entry of the same name is removed and the new one added, not replaced in place: for
  // an entry that was deflated already, libzip would drop the level asked for a replacement
  // and compress it at its default.
  const zip_int64_t replaced = impl_->Locate(name);
  if (replaced >= 0 && zip_delete(za, static_cast<zip_uint64_t>(replaced)) < 0) {
    ThrowFromArchive(za);
  }
  const auto restore = [za, replaced] {
    if (replaced >= 0) zip_unchange(za, static_cast<zip_uint64_t>(replaced));
  };
  const zip_int64_t index = zip_file_add(za, key.c_str(), src.get(), ZIP_FL_ENC_GUESS);
  if (index < 0) {
    ZipError error(zip_error_strerror(zip_get_error(za)),
                   kLibraryBase + zip_error_code_zip(zip_get_error(za)));
    restore();
    throw error;
  }
  src.release();
  auto at = static_cast<zip_uint64_t>(index);
  if (zip_set_file_compression(za, at, ZIP_CM_DEFLATE, 1) < 0 ||
      zip_file_set_external_attributes(za, at, 0, ZIP_OPSYS_DOS, 0x20) < 0 ||
      zip_file_set_mtime(za, at, modified, 0) < 0) {
    ZipError error(zip_error_strerror(zip_get_error(za)),
                   kLibraryBase + zip_error_code_zip(zip_get_error(za)));
    // A half-set new entry must not reach the archive with other settings.
    zip_delete(za, at);
    restore();
    throw error;
  }
  impl_->pendingSize += data.size();
}

void Archive::Close() {
  zip_t* za = impl_->za.get();
  if (!za) return;
  if (zip_get_num_entries(za, 0) == 0) {
    impl_->za.reset();
    if (impl_->created) impl_->bytes->assign(kEmptyZip, sizeof kEmptyZip);
    return;
  }
  if (impl_->bytes) Reserve(*impl_->bytes, impl_->pendingSize + impl_->pendingSize / 64 + 4096);
  if (zip_close(za) < 0) ThrowFromArchive(za);
  (void)impl_->za.release();  // zip_close freed it
  impl_->pending.clear();
}

std::string Archive::Read(std::string_view name) {
  zip_t* za = impl_->za.get();
  zip_int64_t index = impl_->Locate(name);
  if (index < 0) throw ZipError(ZipErrorText(ZipText::kEntryNotFound, {name}), kEntryNotFound);
  auto at = static_cast<zip_uint64_t>(index);
  zip_stat_t st;
  if (zip_stat_index(za, at, 0, &st) < 0) ThrowFromArchive(za);
  if ((st.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(st.comp_method, 0)) {
    throw ZipError(ZipErrorText(ZipText::kUnsupportedMethod, {name, MethodName(st.comp_method)}),
                   kLibraryBase + ZIP_ER_COMPNOTSUPP);
  }
  if (!impl_->octets.empty()) {
    if (std::optional<std::string> out = InflateWhole(za, at, st, impl_->octets.size())) {
      return std::move(*out);
    }
  }
  return ReadThroughLibzip(za, at, st, name);
}

std::vector<std::string> Archive::Names() {
  std::vector<std::string> names;
  zip_t* za = impl_->za.get();
  zip_int64_t count = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(za, static_cast<zip_uint64_t>(i), 0);
    names.emplace_back(name ? name : "");
  }
  return names;
}

}  // namespace eolvestra::zip
