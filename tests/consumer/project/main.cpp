// A C++ host of the installed library.
#include <eOlvestraSOAP/eOlvestraSOAP.hpp>

#include <cstdio>

int main() {
  eOlvestraSOAP::Function func;
  const std::string coded = func.zakodiraj("Pozdravljen, svet", "geslo");
  if (func.odkodiraj(coded, "geslo") != "Pozdravljen, svet") {
    std::fprintf(stderr, "coding round trip failed\n");
    return 1;
  }
  eOlvestraSOAP::Pack pack = eOlvestraSOAP::Pack::Create();
  try {
    pack.getPackFN("/nonexistent-folder/out.zip");
    std::fprintf(stderr, "getPackFN without a pack succeeded\n");
    return 1;
  } catch (const eOlvestraSOAP::Error& error) {
    if (error.code() != EOLV_E_UNEXPECTED || error.source() != "eOlvestraSOAP.eOlvestraPack") {
      std::fprintf(stderr, "unexpected error %d from %s\n", error.code(), error.source().c_str());
      return 1;
    }
  }
  std::puts("consumer ok");
  return 0;
}
