/*
 * Reports the version string libzip gives, or "unknown" for a null pointer.
 */
#include <zip.h>

#include "platform/base/LibraryVersions.h"

namespace eolvestra {

std::string ZipLibraryVersion() {
  const char* version = zip_libzip_version();
  return version != nullptr ? version : "unknown";
}

}  // namespace eolvestra
