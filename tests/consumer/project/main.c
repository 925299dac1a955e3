/* A C host of the installed library. */
#include <eOlvestraSOAP/eOlvestraSOAP.h>
#include <stdio.h>

int main(void) {
  eOlvestraFunc* func = NULL;
  char16_t* coded = NULL;
  int32_t code;
  GetOlvestraFunc(&func);
  code = eOlvestraFunc_zakodiraj(func, u"text", u"key", &coded);
  eolv_FreeString(coded);
  eolv_Release(func);
  if (code != EOLV_S_OK || eolv_GetLibraryInfo()->interfaceCount != 2) {
    fprintf(stderr, "C consumer failed\n");
    return 1;
  }
  puts("C consumer ok");
  return 0;
}
