#include "platform/zip/EntryDeflater.h"

#define ZLIB_CONST
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <string>

#include "platform/zip/ZipArchive.h"

namespace eolvestra::zip {

struct EntryDeflater::Stream {
  Stream() = default;
  ~Stream() {
    if (ready) deflateEnd(&z);
  }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  z_stream z{};
  bool ready = false;
};

// One entry's octets as libzip reads them: deflated, raw (no zlib header), in the pieces
// libzip asks for, with the CRC-32 of what was fed known at the end of the stream.
class EntryDeflater::Entry {
 public:
  Entry(std::string_view data, EntryDeflater& owner) : data_(data), owner_(owner) {
    zip_error_init(&error_);
  }
  ~Entry() { zip_error_fini(&error_); }
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;

  static zip_int64_t Callback(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    return static_cast<Entry*>(self)->Command(data, len, cmd);
  }

 private:
  // Input is handed to zlib in pieces of this size, each summed first while it is in cache;
  // zlib counts what it is given in 32 bits.
  static constexpr std::size_t kPiece = std::size_t{256} << 10;

  zip_int64_t Command(void* data, zip_uint64_t len, zip_source_cmd_t cmd);
  zip_int64_t Open();
  zip_int64_t Read(void* out, zip_uint64_t len);
  zip_int64_t Stat(void* data, zip_uint64_t len);
  zip_int64_t Attributes(void* data, zip_uint64_t len);
  void Feed();
  zip_int64_t Fail(int code, int system) {
    zip_error_set(&error_, code, system);
    return -1;
  }

  std::string_view data_;
  EntryDeflater& owner_;
  z_stream* stream_ = nullptr;  // while open
  std::size_t fed_ = 0;
  std::uint32_t crc_ = 0;
  bool ended_ = false;
  zip_error_t error_;
};

zip_int64_t EntryDeflater::Entry::Command(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      return Open();
    case ZIP_SOURCE_READ:
      return Read(data, len);
    case ZIP_SOURCE_CLOSE:
      stream_ = nullptr;
      return 0;
    case ZIP_SOURCE_STAT:
      return Stat(data, len);
    case ZIP_SOURCE_GET_FILE_ATTRIBUTES:
      return Attributes(data, len);
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&error_, data, len);
    case ZIP_SOURCE_FREE:
      return 0;  // the deflater owns the entry
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                            ZIP_SOURCE_GET_FILE_ATTRIBUTES, -1);
    default:
      return Fail(ZIP_ER_OPNOTSUPP, 0);
  }
}

zip_int64_t EntryDeflater::Entry::Open() {
  Stream* stream = owner_.ReadyStream(&error_);
  if (!stream) return -1;
  stream_ = &stream->z;
  fed_ = 0;
  crc_ = 0;
  ended_ = false;
  return 0;
}

void EntryDeflater::Entry::Feed() {
  const std::size_t n = std::min(kPiece, data_.size() - fed_);
  crc_ = libdeflate_crc32(crc_, data_.data() + fed_, n);
  stream_->next_in = reinterpret_cast<const Bytef*>(data_.data() + fed_);
  stream_->avail_in = static_cast<uInt>(n);
  fed_ += n;
}

zip_int64_t EntryDeflater::Entry::Read(void* out, zip_uint64_t len) {
  if (!stream_) return Fail(ZIP_ER_INTERNAL, 0);
  if (ended_) return 0;
  stream_->next_out = static_cast<Bytef*>(out);
  stream_->avail_out = static_cast<uInt>(std::min<zip_uint64_t>(len, kPiece));
  const uInt asked = stream_->avail_out;
  while (stream_->avail_out > 0) {
    if (stream_->avail_in == 0 && fed_ < data_.size()) Feed();
    const int result = deflate(stream_, fed_ == data_.size() ? Z_FINISH : Z_NO_FLUSH);
    if (result == Z_STREAM_END) {
      ended_ = true;
      break;
    }
    // With room for output and input or the finish to give, zlib always moves on; anything
    // else is a broken stream, not a reason to spin.
    if (result != Z_OK) return Fail(ZIP_ER_ZLIB, result);
  }
  return static_cast<zip_int64_t>(asked - stream_->avail_out);
}

zip_int64_t EntryDeflater::Entry::Stat(void* data, zip_uint64_t len) {
  auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &error_);
  if (!st) return -1;
  st->size = data_.size();
  st->comp_method = ZIP_CM_DEFLATE;
  st->encryption_method = ZIP_EM_NONE;
  st->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
  if (ended_) {
    st->crc = crc_;
    st->valid |= ZIP_STAT_CRC;
  }
  return sizeof(zip_stat_t);
}

// What libzip's deflate layer says of the entries it writes: version 2.0 to extract, and
// the general-purpose bits of the "fast" deflate option that level 1 stands for, over the
// bits that libzip lets a source set (its internal mask, which zip.h does not export).
zip_int64_t EntryDeflater::Entry::Attributes(void* data, zip_uint64_t len) {
  auto* attributes = ZIP_SOURCE_GET_ARGS(zip_file_attributes_t, data, len, &error_);
  if (!attributes) return -1;
  attributes->valid |=
      ZIP_FILE_ATTRIBUTES_VERSION_NEEDED | ZIP_FILE_ATTRIBUTES_GENERAL_PURPOSE_BIT_FLAGS;
  attributes->version_needed = 20;
  attributes->general_purpose_bit_mask = 0x0836;
  attributes->general_purpose_bit_flags = 2 << 1;
  return sizeof(zip_file_attributes_t);
}

EntryDeflater::EntryDeflater() = default;
EntryDeflater::~EntryDeflater() = default;

EntryDeflater::Stream* EntryDeflater::ReadyStream(zip_error_t* error) {
  if (!stream_) stream_ = std::make_unique<Stream>();
  Stream& stream = *stream_;
  // libzip's own settings for its deflate layer: raw deflate, the largest window and memory.
  const int result = stream.ready ? deflateReset(&stream.z)
                                  : deflateInit2(&stream.z, 1, Z_DEFLATED, -MAX_WBITS,
                                                 MAX_MEM_LEVEL, Z_DEFAULT_STRATEGY);
  if (result != Z_OK) {
    zip_error_set(error, result == Z_MEM_ERROR ? ZIP_ER_MEMORY : ZIP_ER_ZLIB, result);
    return nullptr;
  }
  stream.ready = true;
  return &stream;
}

zip_source_t* EntryDeflater::Source(std::string_view data) {
  auto& entry = entries_.emplace_back(std::make_unique<Entry>(data, *this));
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* src = zip_source_function_create(Entry::Callback, entry.get(), &error);
  if (!src) {
    const std::string text = zip_error_strerror(&error);
    const int code = zip_error_code_zip(&error);
    zip_error_fini(&error);
    entries_.pop_back();
    throw ZipError(text, kLibraryBase + code);
  }
  zip_error_fini(&error);
  return src;
}

}  // namespace eolvestra::zip
