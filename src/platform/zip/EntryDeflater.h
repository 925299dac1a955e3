#pragma once
#include <zip.h>

#include <memory>
#include <string_view>
#include <vector>

// Entries deflated for libzip by one zlib stream that lives as long as the archive.
// libzip's own compression layer sets a stream up and tears it down for every entry: about
// 400 KiB that the Windows heap under Wine gives back and faults in again each time, a sixth
// of the time of a pack with hundreds of attachments (bench WritePack/512_attachments_128KiB).
// The octets written are the ones libzip's layer writes (the same stream settings, CRC and
// entry flags), which the differential test in tests/platform/zip holds. Entries are read
// one at a time, as zip_close reads them.
namespace eolvestra::zip {

class EntryDeflater {
 public:
  EntryDeflater();
  ~EntryDeflater();
  EntryDeflater(const EntryDeflater&) = delete;
  EntryDeflater& operator=(const EntryDeflater&) = delete;

  // A new libzip source that gives `data` deflated at level 1 with its CRC-32, for
  // zip_file_add. The caller frees it unless libzip took it; `data` must stay unchanged,
  // and this deflater alive, until the archive is closed or discarded.
  zip_source_t* Source(std::string_view data);

 private:
  class Entry;
  struct Stream;
  // The stream for the entry about to be read: set up on first use, then reset.
  Stream* ReadyStream(zip_error_t* error);

  std::unique_ptr<Stream> stream_;
  std::vector<std::unique_ptr<Entry>> entries_;
};

}  // namespace eolvestra::zip
