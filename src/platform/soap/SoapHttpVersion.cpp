/*
 * Gives libcurl's version and its TLS library's version as text, with a fixed word where libcurl
 * reports neither a record nor a string.
 */
#include <curl/curl.h>

#include "platform/base/LibraryVersions.h"

namespace eolvestra {

std::string CurlVersion() {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  return info != nullptr && info->version != nullptr ? info->version : "unknown";
}

std::string CurlTlsVersion() {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  return info != nullptr && info->ssl_version != nullptr ? info->ssl_version : "none";
}

}  // namespace eolvestra
