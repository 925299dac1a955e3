#pragma once
// The packs of the pack figures and bare libzip's same zip work, shared by bench/pack.cpp
// and its Windows host (bench/windows/PackHost.cpp), so both systems measure the same.
#include <zip.h>

#include <cstddef>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "pack/UPack.h"

namespace eolvestra::bench::packs {

constexpr std::size_t kTotal = std::size_t{64} << 20;
constexpr std::size_t kAttachment = std::size_t{128} << 10;
constexpr std::size_t kAttachments = kTotal / kAttachment;

// Text-like bytes: words from a small vocabulary, so deflate has real work to do.
inline const std::string& Payload() {
  static const std::string bytes = [] {
    const char* words[] = {"invoice ", "amount ", "EUR ",      "2024-05-06 ", "Ljubljana ",
                           "<line>",   "</line>", "12345678 ", "total ",      "\r\n"};
    std::mt19937 random(42);
    std::string out;
    out.reserve(kTotal + 16);
    while (out.size() < kTotal) out += words[random() % std::size(words)];
    out.resize(kTotal);
    return out;
  }();
  return bytes;
}

inline std::unique_ptr<TPack> OneDocumentPack() {
  auto pack = std::make_unique<TPack>();
  pack->GetDocument().file_name = "document.xml";
  pack->GetDocument().GetContent() = Payload();
  return pack;
}

inline std::unique_ptr<TPack> AttachmentsPack() {
  auto pack = std::make_unique<TPack>();
  for (std::size_t i = 0; i < kAttachments; ++i) {
    TDocument& d = pack->GetAttachments().Add(std::make_unique<TDocument>());
    d.file_name = "attachment" + std::to_string(i) + ".xml";
    d.GetContent() = Payload().substr(i * kAttachment, kAttachment);
  }
  return pack;
}

inline void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

// The archive each pack writes, made once.
inline const std::string& ArchiveOf(std::unique_ptr<TPack> (*make)()) {
  static std::map<std::unique_ptr<TPack> (*)(), std::string> cache;
  auto& bytes = cache[make];
  if (bytes.empty()) bytes = make()->WritePack();
  return bytes;
}

// Bare libzip: the payload cut into `count` equal entries, named as the packs above name
// them, into a new in-memory archive at deflate level 1.
inline void LibzipWrite(std::size_t count) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_source_keep(out);
  zip_t* za = zip_open_from_source(out, ZIP_TRUNCATE, &error);
  Check(za != nullptr, "zip_open_from_source");
  const std::size_t size = kTotal / count;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string name =
        count == 1 ? "document.xml" : "attachment" + std::to_string(i) + ".xml";
    zip_source_t* in = zip_source_buffer(za, Payload().data() + i * size, size, 0);
    zip_int64_t index = zip_file_add(za, name.c_str(), in, 0);
    Check(index >= 0, "zip_file_add");
    zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
  }
  Check(zip_close(za) == 0, "zip_close");
  zip_source_free(out);
  zip_error_fini(&error);
}

// Bare libzip: one 64 MiB entry, as OneDocumentPack's document.
inline void LibzipWriteOneEntry() {
  LibzipWrite(1);
}

// Bare libzip: AttachmentsPack's 512 attachments, each its own entry, without the envelope.
inline void LibzipWriteAttachments() {
  LibzipWrite(kAttachments);
}

// Bare libzip: every entry of an archive extracted into memory; returns the octets read.
inline std::size_t LibzipExtractAll(const std::string& archive) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* src = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
  zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &error);
  Check(za != nullptr, "zip_open_from_source");
  std::size_t total = 0;
  const zip_int64_t n = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
    std::string data(st.size, '\0');
    zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
    Check(zip_fread(f, data.data(), st.size) == static_cast<zip_int64_t>(st.size), "zip_fread");
    zip_fclose(f);
    total += data.size();
  }
  zip_discard(za);
  zip_error_fini(&error);
  return total;
}

}  // namespace eolvestra::bench::packs
