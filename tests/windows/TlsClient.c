/* TlsClient.exe CASE...   each CASE is four arguments: NAME HOST:PORT EXPECTED CA_FILE
 * Asks the sandbox at https://HOST:PORT for its version through the C interface, trusting
 * the CA file's certificates, or the system's roots where CA_FILE is "-". EXPECTED is
 * "accepted", or a text that the refusal's message must hold (its category being TLS).
 * Prints PASS/FAIL lines and "N passed, N failed". */
#include <eOlvestraSOAP/eOlvestraSOAP.h>
#include <stdio.h>
#include <wchar.h>

static int passed = 0;
static int failed = 0;

static void Check(const wchar_t* name, int ok, const wchar_t* detail) {
  ++*(ok ? &passed : &failed);
  wprintf(L"%ls %ls : %ls\n", ok ? L"PASS" : L"FAIL", name, detail ? detail : L"");
  fflush(stdout);
}

static void Case(const wchar_t* name, const wchar_t* host, const wchar_t* expected,
                 const wchar_t* caFile) {
  eOlvestraFunc* func = NULL;
  char16_t* version = NULL;
  char16_t* message = NULL;
  int32_t category = EOLV_FAILURE_NONE;
  int32_t code = EOLV_E_UNEXPECTED;
  const int accept = wcscmp(expected, L"accepted") == 0;
  if (eolv_SetCABundle(wcscmp(caFile, L"-") == 0 ? NULL : caFile) != EOLV_S_OK ||
      eolv_SetServiceHosts(NULL, host) != EOLV_S_OK ||
      eolv_CreateObject(EOLV_PROGID_FUNC, (void**)&func) != EOLV_S_OK ||
      eOlvestraFunc_useTest(func, L"1") != EOLV_S_OK ||
      eOlvestraFunc_useSSL(func, L"1") != EOLV_S_OK) {
    eolv_GetErrorInfo(&message, NULL, NULL);
    Check(name, 0, message);
  } else {
    code = eOlvestraFunc_version(func, &version);
    eolv_GetFailureDetail(&category, NULL, NULL, NULL);
    eolv_GetErrorInfo(&message, NULL, NULL);
    if (accept) {
      Check(name, code == EOLV_S_OK && version && wcsstr(version, L"eolvestra-sandbox"),
            code == EOLV_S_OK ? version : message);
    } else {
      Check(name,
            code == EOLV_E_UNEXPECTED && category == EOLV_FAILURE_TLS && message &&
                wcsstr(message, expected),
            message ? message : version);
    }
  }
  eolv_FreeString(version);
  eolv_FreeString(message);
  eolv_Release(func);
}

int wmain(int argc, wchar_t** argv) {
  int i;
  if (argc < 5 || (argc - 1) % 4 != 0) {
    fwprintf(stderr, L"usage: TlsClient NAME HOST:PORT EXPECTED CA_FILE|- ...\n");
    return 100;
  }
  for (i = 1; i + 3 < argc; i += 4) Case(argv[i], argv[i + 1], argv[i + 2], argv[i + 3]);
  wprintf(L"%d passed, %d failed\n", passed, failed);
  return failed;
}
