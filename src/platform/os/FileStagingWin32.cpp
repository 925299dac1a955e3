#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/os/FileStaging.h"
#include "platform/os/WindowsFile.h"

// Where temporary files go and what their names carry: the process id with the process's
// creation time, so that a later writer can prove that a leftover's writer has ended (a
// process id alone is reused).
namespace eolvestra {
namespace {

// The creation time of the process `pid`, as 16 hex digits; empty when unknown.
std::string CreationTimeOf(HANDLE process) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!::GetProcessTimes(process, &created, &exited, &kernel, &user)) return {};
  char text[17];
  std::snprintf(text, sizeof text, "%08lx%08lx", created.dwHighDateTime, created.dwLowDateTime);
  return text;
}

}  // namespace

namespace win32 {

OwnerOnly::OwnerOnly() {
  HANDLE token = nullptr;
  // A thread that impersonates a user makes files for that user.
  if (!::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, &token) &&
      !::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
    return;
  }
  DWORD size = 0;
  const bool known = ::GetTokenInformation(token, TokenUser, user_, sizeof user_, &size);
  ::CloseHandle(token);
  if (!known) return;
  const PSID sid = reinterpret_cast<TOKEN_USER*>(user_)->User.Sid;
  const auto acl = reinterpret_cast<PACL>(acl_);
  ready_ = ::InitializeAcl(acl, sizeof acl_, ACL_REVISION) &&
           ::AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE,
                                   FILE_ALL_ACCESS, sid) &&
           ::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
           ::SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) &&
           ::SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
  attributes_ = {sizeof attributes_, &descriptor_, FALSE};
}

}  // namespace win32

const std::string& StagingTag() {
  static const std::string tag = std::to_string(::GetCurrentProcessId()) + "-" +
                                 CreationTimeOf(::GetCurrentProcess());
  return tag;
}

bool StagingTagEnded(std::string_view tag) {
  const std::size_t dash = tag.find('-');
  if (dash == std::string_view::npos || dash == 0) return false;
  const std::string pid(tag.substr(0, dash));
  if (pid.find_first_not_of("0123456789") != std::string::npos) return false;
  const win32::UniqueHandle process(
      ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, std::stoul(pid)));
  if (process.get() == nullptr) {
    // No such process; any other failure (access denied) proves nothing.
    return ::GetLastError() == ERROR_INVALID_PARAMETER;
  }
  DWORD code = 0;
  if (::GetExitCodeProcess(process.get(), &code) && code != STILL_ACTIVE) return true;
  const std::string created = CreationTimeOf(process.get());
  return !created.empty() && created != tag.substr(dash + 1);
}

// The user's local application data, whose access rights are the user's alone.
std::filesystem::path PrivateStagingFolder(std::error_code& error) {
  error.clear();
  wchar_t base[MAX_PATH * 2];
  const DWORD length = ::GetEnvironmentVariableW(L"LOCALAPPDATA", base, MAX_PATH * 2);
  if (length == 0 || length >= MAX_PATH * 2) {
    error = std::error_code(ERROR_PATH_NOT_FOUND, std::system_category());
    return {};
  }
  const std::filesystem::path folder = std::filesystem::path(base) / L"eOlvestraSOAP";
  win32::OwnerOnly security;
  if (!::CreateDirectoryW(folder.c_str(), security.Attributes()) &&
      ::GetLastError() != ERROR_ALREADY_EXISTS) {
    error = std::error_code(static_cast<int>(::GetLastError()), std::system_category());
    return {};
  }
  return folder;
}

}  // namespace eolvestra
