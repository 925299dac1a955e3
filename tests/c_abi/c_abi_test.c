/* The library interface used from plain C: every check prints what failed. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "eOlvestraSOAP/eOlvestraSOAP.h"

/* Counted by CHECK across the whole run; main turns a nonzero count into a failing exit status. */
static int failures = 0;

/* A failed check is counted and the test goes on, so later lines still run. The condition is
   evaluated exactly once, which matters because many of them make calls with effects, such as
   eolv_Release. The do/while wrapper makes the macro a single statement. */
#define CHECK(condition)                                                            \
  do {                                                                              \
    if (!(condition)) {                                                             \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      ++failures;                                                                   \
    }                                                                               \
  } while (0)

/* Counts UTF-16 code units, not bytes, and gives 0 for NULL. */
static size_t Length16(const char16_t* text) {
  size_t n = 0;
  while (text != NULL && text[n] != 0) {
    ++n;
  }
  return n;
}

/* NULL equals nothing, not even another NULL, so a missing output string fails its check. Lengths
   are compared before memcmp so that it never reads past the shorter text. */
static int Same16(const char16_t* a, const char16_t* b) {
  size_t n = Length16(a);
  return a != NULL && b != NULL && n == Length16(b) && memcmp(a, b, n * sizeof(char16_t)) == 0;
}

/* Decoding has to use the same password as coding. The letter č lies outside ASCII, so a loss in
   text conversion would show up in the final comparison. */
static void TestCodingRoundTrip(eOlvestraFunc* func) {
  char16_t* coded = NULL;
  char16_t* decoded = NULL;
  CHECK(eOlvestraFunc_zakodiraj(func, u"Plača 100", u"geslo", &coded) == EOLV_S_OK);
  CHECK(coded != NULL && Length16(coded) > 0);
  CHECK(eOlvestraFunc_odkodiraj(func, coded, u"geslo", &decoded) == EOLV_S_OK);
  CHECK(Same16(decoded, u"Plača 100"));
  eolv_FreeString(coded);
  eolv_FreeString(decoded);
}

static void TestErrorRecord(eOlvestraFunc* func) {
  char16_t* description = NULL;
  char16_t* source = NULL;
  char16_t* iid = NULL;
  /* The text is no boolean, so the call fails and leaves the record that the next line reads. */
  CHECK(eOlvestraFunc_useSSL(func, u"yes") == EOLV_E_UNEXPECTED);
  CHECK(eolv_GetErrorInfo(&description, &source, &iid) == 0);
  CHECK(Same16(description, u"'yes' is not a valid boolean value"));
  CHECK(Same16(source, EOLV_PROGID_FUNC));
  CHECK(Same16(iid, EOLV_IID_FUNC));
  eolv_FreeString(description);
  eolv_FreeString(source);
  eolv_FreeString(iid);
  /* Reading the record also used it up: the first read returned 0, and this one returns 1 for no
     record. */
  CHECK(eolv_GetErrorInfo(NULL, NULL, NULL) == 1);
}

/* Every method of both interfaces is found by its name through the description. */
static void TestDescriptionDrivesLookup(void) {
  const EOLV_LIBRARY_INFO* library = eolv_GetLibraryInfo();
  void* objects[2] = {NULL, NULL};
  uint32_t i;
  CHECK(library->interfaceCount == 2);
  /* One object is made by ProgID and the other by CLSID, covering both ways to name a class. Their
     order must match library->interfaces, since the loop pairs them by index. */
  CHECK(eolv_CreateObject(EOLV_PROGID_FUNC, &objects[0]) == 0);
  CHECK(eolv_CreateObject(EOLV_CLSID_PACK, &objects[1]) == 0);
  /* Objects from eolv_CreateObject keep the library loaded. The one main holds from
     GetOlvestraFunc does not count, which is why the result is 0 again once these two are
     released. */
  CHECK(DllCanUnloadNow() == 1);
  for (i = 0; i < library->interfaceCount; ++i) {
    const EOLV_INTERFACE_INFO* description = &library->interfaces[i];
    uint32_t m;
    CHECK(eolv_GetObjectInterface(objects[i]) == description);
    for (m = 0; m < description->methodCount; ++m) {
      char16_t name[64];
      size_t k;
      int32_t dispid = 0;
      /* Widens the narrow name one character at a time; stopping at 63 leaves room for the
         terminator in name[64]. */
      for (k = 0; description->methods[m].name[k] != 0 && k < 63; ++k) {
        name[k] = (char16_t)description->methods[m].name[k];
      }
      name[k] = 0;
      CHECK(eolv_GetIDsOfNames(objects[i], name, &dispid) == 0);
      CHECK(dispid == description->methods[m].dispid);
    }
  }
  CHECK(eolv_Release(objects[0]) == 0);
  CHECK(eolv_Release(objects[1]) == 0);
  CHECK(DllCanUnloadNow() == 0);
}

static void TestLateBinding(eOlvestraFunc* func) {
  EOLV_VARIANT args[2];
  EOLV_VARIANT result;
  /* The arguments are given in the opposite order to the direct call below, so equal results show
     that they were matched by name. */
  const char16_t* names[2] = {u"inPassword", u"inText"};
  char16_t* direct = NULL;
  memset(args, 0, sizeof args);
  memset(&result, 0, sizeof result);
  args[0].vt = EOLV_VT_STRING;
  args[0].strVal = (char16_t*)u"pw";
  args[1].vt = EOLV_VT_STRING;
  args[1].strVal = (char16_t*)u"text";
  CHECK(eolv_Invoke(func, 218, args, 2, names, &result) == 0);
  CHECK(result.vt == EOLV_VT_STRING);
  CHECK(eOlvestraFunc_zakodiraj(func, u"text", u"pw", &direct) == 0);
  CHECK(Same16(result.strVal, direct));
  eolv_FreeString(direct);
  /* Frees the string the result owns before the same variant is passed to the next call. */
  eolv_VariantClear(&result);
  CHECK(result.vt == EOLV_VT_EMPTY);
  /* An unknown dispid is refused and also leaves an error record, which the next check takes. */
  CHECK(eolv_Invoke(func, 216, NULL, 0, NULL, &result) == EOLV_DISP_E_MEMBERNOTFOUND);
  CHECK(eolv_GetErrorInfo(NULL, NULL, NULL) == 0);
}

/* The failing call must leave an error record, and the object must still release cleanly to a
   count of 0 afterwards. */
static void TestPackWithoutPack(void) {
  eOlvestraPack* pack = NULL;
  GetOlvestraPack(&pack);
  CHECK(pack != NULL);
  CHECK(eOlvestraPack_getPackFN(pack, u"/nonexistent-folder/out.zip") == EOLV_E_UNEXPECTED);
  CHECK(eolv_GetErrorInfo(NULL, NULL, NULL) == 0);
  CHECK(eolv_Release(pack) == 0);
}

static void TestLocalisedText(void) {
  char16_t* text = NULL;
  /* The expected caption depends on the language active at start, as nothing in this program
     changes it. */
  CHECK(eolv_GetLocalisedText(u"TSOAPSendReceive", u"captions", u"Button1", EOLV_LANGUAGE_ACTIVE,
                              &text) == 0);
  CHECK(Same16(text, u"Prekini"));
  eolv_FreeString(text);
}

int main(void) {
  /* Starts as NULL because GetOlvestraFunc releases whatever object the variable already holds. */
  eOlvestraFunc* func = NULL;
  eOlvestraFunc* first = NULL;
  GetOlvestraFunc(&func);
  first = func;
  GetOlvestraFunc(&func); /* releases the first */
  CHECK(func != NULL && func != first);
  /* `first` is a released handle by now; the lookup must answer NULL for it instead of a
     description. */
  CHECK(eolv_GetObjectInterface(first) == NULL);
  CHECK(DllCanUnloadNow() == 0);

  TestCodingRoundTrip(func);
  TestErrorRecord(func);
  TestDescriptionDrivesLookup();
  TestLateBinding(func);
  TestPackWithoutPack();
  TestLocalisedText();

  /* A count of 0 shows that none of the tests above kept a reference to the shared object. */
  CHECK(eolv_Release(func) == 0);
  if (failures != 0) {
    fprintf(stderr, "%d check(s) failed\n", failures);
    return EXIT_FAILURE;
  }
  puts("all checks passed");
  return EXIT_SUCCESS;
}
