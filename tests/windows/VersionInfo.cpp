// VersionInfo.exe DLL VERSION PRODUCT DESCRIPTION
// The DLL's version resource as Windows reads it (GetFileVersionInfo, as Explorer and
// installers do): the fixed file and product versions, and the strings of its one
// translation, against the project's version, name and description. Prints PASS/FAIL lines;
// the exit code is the number of failures.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

int failed = 0;

void Check(const wchar_t* name, bool ok, const std::wstring& seen) {
  failed += ok ? 0 : 1;
  std::wprintf(L"%ls %ls: %ls\n", ok ? L"PASS" : L"FAIL", name, seen.c_str());
}

std::wstring Fixed(DWORD ms, DWORD ls) {
  return std::to_wstring(HIWORD(ms)) + L"." + std::to_wstring(LOWORD(ms)) + L"." +
         std::to_wstring(HIWORD(ls)) + L"." + std::to_wstring(LOWORD(ls));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 5) {
    std::fwprintf(stderr, L"usage: VersionInfo DLL VERSION PRODUCT DESCRIPTION\n");
    return 2;
  }
  const std::wstring version = argv[2], product = argv[3], description = argv[4];
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(argv[1], &ignored);
  std::vector<BYTE> block(size);
  if (size == 0 || !GetFileVersionInfoW(argv[1], 0, size, block.data())) {
    Check(L"the DLL has a version resource", false, L"error " + std::to_wstring(GetLastError()));
    return failed;
  }
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), L"\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO)) {
    Check(L"the fixed part", false, L"missing");
    return failed;
  }
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  const std::wstring numeric = version + L".0";
  const std::wstring file = Fixed(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
  const std::wstring prod = Fixed(fixed->dwProductVersionMS, fixed->dwProductVersionLS);
  Check(L"FILEVERSION", file == numeric, file);
  Check(L"PRODUCTVERSION", prod == numeric, prod);
  Check(L"FILETYPE is a DLL", fixed->dwFileType == VFT_DLL, std::to_wstring(fixed->dwFileType));

  struct Translation {
    WORD language, codePage;
  };
  if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length) ||
      length < sizeof(Translation)) {
    Check(L"a translation", false, L"missing");
    return failed;
  }
  const auto* translation = static_cast<const Translation*>(value);
  wchar_t prefix[64];
  std::swprintf(prefix, 64, L"\\StringFileInfo\\%04x%04x\\", translation->language,
                translation->codePage);
  const struct {
    const wchar_t* name;
    std::wstring expected;
  } strings[] = {
      {L"FileVersion", version},         {L"ProductVersion", version},
      {L"ProductName", product},         {L"FileDescription", description},
      {L"OriginalFilename", L"eOlvestraSOAP.dll"}, {L"InternalName", product},
  };
  for (const auto& s : strings) {
    const std::wstring path = prefix + std::wstring(s.name);
    std::wstring seen = L"(missing)";
    if (VerQueryValueW(block.data(), path.c_str(), &value, &length) && length > 0) {
      seen = static_cast<const wchar_t*>(value);
    }
    Check(s.name, seen == s.expected, seen);
  }
  return failed;
}
