/* CClient.exe SERVICE_HOST USER PASSWORD WORK_DIR
 * A C program built against the public header and the DLL's import library alone, as a C
 * host on Windows would be: objects from eolv_CreateObject, a login, a send and a receive
 * against the sandbox at SERVICE_HOST, the error record and failure detail, a handler the
 * DLL calls back, a pack and late binding, all under a Delphi host's floating-point
 * settings. It also links every function the header declares (AllExports.c), so a name or
 * an argument size the DLL lacks fails its build, and its start under Wine. Prints
 * PASS/FAIL lines and "N passed, N failed". */
#include <eOlvestraSOAP/eOlvestraSOAP.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

extern const size_t eolvAllExportsCount;

static int passed = 0;
static int failed = 0;

static void Check(const char* name, int ok, const wchar_t* detail) {
  ++*(ok ? &passed : &failed);
  wprintf(L"%ls %hs%ls%ls\n", ok ? L"PASS" : L"FAIL", name, detail ? L" : " : L"",
          detail ? detail : L"");
  fflush(stdout);
}

static wchar_t* Joined(const wchar_t* folder, const wchar_t* name) {
  const size_t size = wcslen(folder) + wcslen(name) + 2;
  wchar_t* path = malloc(size * sizeof(wchar_t));
  if (path != NULL) swprintf(path, size, L"%ls\\%ls", folder, name);
  return path;
}

/* The whole file, or NULL; *size gets its length. */
static char* Contents(const wchar_t* path, long* size) {
  FILE* file = _wfopen(path, L"rb");
  char* data = NULL;
  *size = -1;
  if (file == NULL) return NULL;
  if (fseek(file, 0, SEEK_END) == 0 && (*size = ftell(file)) >= 0 &&
      fseek(file, 0, SEEK_SET) == 0 && (data = malloc((size_t)*size + 1)) != NULL &&
      fread(data, 1, (size_t)*size, file) != (size_t)*size) {
    free(data);
    data = NULL;
  }
  fclose(file);
  return data;
}

static int SameFiles(const wchar_t* a, const wchar_t* b) {
  long sizeA = 0, sizeB = 0;
  char* dataA = Contents(a, &sizeA);
  char* dataB = Contents(b, &sizeB);
  const int same = dataA && dataB && sizeA == sizeB && memcmp(dataA, dataB, (size_t)sizeA) == 0;
  free(dataA);
  free(dataB);
  return same;
}

/* The message of the thread's latest failure, for a FAIL line; freed by the next call. */
static const wchar_t* LastError(void) {
  static char16_t* text = NULL;
  eolv_FreeString(text);
  text = NULL;
  eolv_GetErrorInfo(&text, NULL, NULL);
  return text ? text : L"(no error record)";
}

/* Called by the DLL: stdcall, as the header types it. */
static int messages = 0;
static wchar_t lastMessage[512];
static void EOLV_CALL OnMessage(const char16_t* text, void* context) {
  ++*(int*)context;
  swprintf(lastMessage, sizeof lastMessage / sizeof *lastMessage, L"%ls", text);
}

/* A Delphi program's floating-point settings until it calls Set8087CW($133F): the
 * invalid-operation and division exceptions unmasked. */
#if defined(_WIN64)
#define DELPHI_X87 0x1332
#else
#define DELPHI_X87 0x1372
#endif
#define DELPHI_MXCSR 0x1900

typedef struct Fpu {
  unsigned short x87;
  unsigned int mxcsr;
} Fpu;

static Fpu ReadFpu(void) {
  Fpu state;
  __asm__ volatile("fnstcw %0" : "=m"(state.x87));
  __asm__ volatile("stmxcsr %0" : "=m"(state.mxcsr));
  return state;
}

static void WriteFpu(unsigned short x87, unsigned int mxcsr) {
  __asm__ volatile("fnclex");
  __asm__ volatile("fldcw %0" : : "m"(x87));
  __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr));
}

static int SameFpu(Fpu a, Fpu b) {
  return a.x87 == b.x87 && a.mxcsr == b.mxcsr;
}

static void Exchange(eOlvestraFunc* func, const wchar_t* user, const wchar_t* password,
                     const wchar_t* work) {
  char16_t* guid = NULL;
  char16_t* id = NULL;
  int32_t category = -1;
  wchar_t* invoice = Joined(work, L"invoice.xml");
  wchar_t* received = Joined(work, L"c-received.xml");
  wchar_t* missing = Joined(work, L"missing.xml");
  char16_t* description = NULL;
  char16_t* source = NULL;

  eolv_SetMessageHandler(OnMessage, &messages);
  int ok = eOlvestraFunc_login(func, user, password, &guid) == EOLV_S_OK && guid && *guid;
  Check("login", ok, ok ? guid : lastMessage);
  ok = eOlvestraFunc_sendDocumentFN(func, invoice, L"0", &id) == EOLV_S_OK && id && *id;
  Check("sendDocumentFN", ok, ok ? id : LastError());
  if (ok) {
    Check("receiveDocumentFN: the sent file, octet for octet",
          eOlvestraFunc_receiveDocumentFN(func, (int32_t)wcstol(id, NULL, 10), received) ==
                  EOLV_S_OK &&
              SameFiles(invoice, received),
          received);
  }

  Check("a failed method: EOLV_E_UNEXPECTED",
        eOlvestraFunc_sendDocumentFN(func, missing, L"0", &id) == EOLV_E_UNEXPECTED && id == NULL,
        NULL);
  Check("  its error record: the message and the ProgID",
        eolv_GetErrorInfo(&description, &source, NULL) == EOLV_S_OK && description &&
            wcsstr(description, L"Cannot open file") && source &&
            wcscmp(source, EOLV_PROGID_FUNC) == 0,
        description);
  Check("  its detail: a local file",
        eolv_GetFailureDetail(&category, NULL, NULL, NULL) == EOLV_S_OK &&
            category == EOLV_FAILURE_FILE,
        NULL);

  eolv_FreeString(guid);
  guid = NULL;
  messages = 0;
  ok = eOlvestraFunc_login(func, user, L"not the password", &guid) == EOLV_S_OK && guid && !*guid &&
       messages == 1;
  Check("a refused login: its message to the handler, an empty GUID", ok, lastMessage);
  Check("  its detail: a SOAP fault",
        eolv_GetFailureDetail(&category, NULL, NULL, NULL) == EOLV_S_OK &&
            category == EOLV_FAILURE_SOAP_FAULT,
        NULL);
  eolv_SetMessageHandler(NULL, NULL);

  eolv_FreeString(description);
  eolv_FreeString(source);
  eolv_FreeString(guid);
  eolv_FreeString(id);
  free(invoice);
  free(received);
  free(missing);
}

static void Pack(const wchar_t* work) {
  eOlvestraPack* pack = NULL;
  wchar_t* envelope = Joined(work, L"envelope.xml");
  wchar_t* target = Joined(work, L"c-pack.zip");
  long size = 0;
  char* zip = NULL;
  Check("eolv_CreateObject of the pack object",
        eolv_CreateObject(EOLV_PROGID_PACK, (void**)&pack) == EOLV_S_OK && pack, NULL);
  if (pack != NULL) {
    const int ok = eOlvestraPack_setEnvelopeFN(pack, envelope) == EOLV_S_OK &&
                   eOlvestraPack_getPackFN(pack, target) == EOLV_S_OK &&
                   (zip = Contents(target, &size)) != NULL && size > 4 && memcmp(zip, "PK", 2) == 0;
    Check("setEnvelopeFN and getPackFN: a zip", ok, ok ? target : LastError());
    Check("eolv_Release: the last reference", eolv_Release(pack) == 0, NULL);
  }
  free(zip);
  free(envelope);
  free(target);
}

static void LateBinding(eOlvestraFunc* func) {
  int32_t dispid = 0;
  EOLV_VARIANT args[2] = {{EOLV_VT_STRING, 0, 0, (char16_t*)L"text"},
                          {EOLV_VT_STRING, 0, 0, (char16_t*)L"key"}};
  EOLV_VARIANT result = {EOLV_VT_EMPTY, 0, 0, NULL};
  char16_t* decoded = NULL;
  int ok = eolv_GetIDsOfNames(func, L"ZAKODIRAJ", &dispid) == EOLV_S_OK && dispid == 218 &&
           eolv_Invoke(func, dispid, args, 2, NULL, &result) == EOLV_S_OK &&
           result.vt == EOLV_VT_STRING;
  if (ok) {
    ok = eOlvestraFunc_odkodiraj(func, result.strVal, L"key", &decoded) == EOLV_S_OK && decoded &&
         wcscmp(decoded, L"text") == 0;
  }
  Check("eolv_Invoke of zakodiraj by name, odkodiraj back", ok, NULL);
  eolv_VariantClear(&result);
  eolv_FreeString(decoded);
}

int wmain(int argc, wchar_t** argv) {
  eOlvestraFunc* func = NULL;
  const EOLV_VERSION_INFO* version = NULL;
  Fpu host;
  if (argc != 5) {
    fwprintf(stderr, L"usage: CClient SERVICE_HOST USER PASSWORD WORK_DIR\n");
    return 100;
  }
  /* Everything below runs as a Delphi host's calls would, from the first on. */
  WriteFpu(DELPHI_X87, DELPHI_MXCSR);
  host = ReadFpu(); /* as the processor keeps it */
  version = eolv_GetVersionInfo();
  wprintf(L"INFO the header's %u functions linked\n", (unsigned)eolvAllExportsCount);
  Check("eolv_GetVersionInfo", version && version->version && *version->version, NULL);
  /* Doubles on the stack: a caller and a callee that disagree on who pops them crash here. */
  Check("eolv_SetTimeLimits", eolv_SetTimeLimits(10.5, 30, 120) == EOLV_S_OK, NULL);
  Check("eolv_SetTimeLimits refuses a negative limit",
        eolv_SetTimeLimits(-1, 0, 0) == EOLV_E_INVALIDARG, NULL);
  Check("eolv_SetServiceHosts", eolv_SetServiceHosts(NULL, argv[1]) == EOLV_S_OK, argv[1]);
  Check("eolv_CreateObject of the function object",
        eolv_CreateObject(EOLV_PROGID_FUNC, (void**)&func) == EOLV_S_OK && func, NULL);
  if (func != NULL) {
    Exchange(func, argv[2], argv[3], argv[4]);
    Check("under a Delphi host's floating-point settings: the host's come back",
          SameFpu(ReadFpu(), host), NULL);
    LateBinding(func);
    Check("eolv_Release: the last reference", eolv_Release(func) == 0, NULL);
  }
  Pack(argv[4]);
  Check("  and after the late binding and the pack", SameFpu(ReadFpu(), host), NULL);
  wprintf(L"%d passed, %d failed\n", passed, failed);
  return failed;
}
