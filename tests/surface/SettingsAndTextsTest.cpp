// The process-wide settings and the localised texts through the C interface.
#include <string>
#include <vector>

#include "support/UData.h"
#include "surface/SurfaceSupport.h"

namespace eolvestra::test {
namespace {

using Settings = ServiceStateTest;

// Compares the result code with expectedCode but returns the text either way, so one call checks
// both. A lookup that hands out no text comes back as "<null>", which keeps a row that was not
// found apart from a found row whose cell is empty.
std::string Localised(const char16_t* component, const char16_t* section, const char16_t* key,
                      int32_t language, int32_t expectedCode = 0) {
  Out text;
  EXPECT_EQ(eolv_GetLocalisedText(component, section, key, language, text.ptr()), expectedCode)
      << Utf8(key) << " in " << language;
  return text.text();
}

TEST(LocalisedTexts, TransferWindowCaptionsInEveryLanguage) {
  struct Case {
    const char16_t* key;
    // Indexed by language - 1: English, Slovenian, Serbian, Macedonian. For Button1 in language 2
    // that is texts[1], "Prekini".
    const char* texts[4];
  } cases[] = {
      {u"TSOAPSendReceive", {"Data transfer", "Prenos", "Prenos", ""}},
      {u"Button1", {"Quit", "Prekini", "Prekini", ""}},
      {u"lblSended1", {"Transfered:", "Prenešeno:", "Prenešeno:", ""}},
      {u"lblSpeed1", {"Current speed:", "Hitrost prenosa:", "Brzina prenosa:", ""}},
      {u"lblSpeedAll1", {"Speed:", "Skupna hitrost:", "Brzina:", ""}},
  };
  for (const Case& c : cases) {
    for (int language = 1; language <= 4; ++language) {
      EXPECT_EQ(Localised(u"TSOAPSendReceive", u"captions", c.key, language),
                c.texts[language - 1]);
    }
    // Component and section are spelled in another case here and must still match; the key keeps
    // its exact spelling. The active language is number 2, so the expected text is texts[1].
    EXPECT_EQ(Localised(u"tsoapsendreceive", u"CAPTIONS", c.key, EOLV_LANGUAGE_ACTIVE), c.texts[1])
        << "Slovenian is active";
  }
}

TEST(LocalisedTexts, StringsDialogCaptionsAndCatalogue) {
  EXPECT_EQ(Localised(u"TSOAPSendReceive", u"strings", u"IDS_4", 3), "Funkcija prekinuta");
  EXPECT_EQ(Localised(u"TSOAPSendReceive", u"dialog captions", u"Help", 2), "Pomoč");
  // The default expectedCode of 0 matters as much as the text: an empty cell counts as found,
  // while a missing row answers EOLV_S_FALSE.
  EXPECT_EQ(Localised(u"TSOAPSendReceive", u"dialog captions", u"Yes", 2), "") << "an empty cell";
  EXPECT_EQ(Localised(u"TSOAPSendReceive", u"dialog captions", u"No To All", 1), "N&o to All");
  EXPECT_EQ(Localised(u"TSOAPSendReceive", u"fonts", u"TSOAPSendReceive", 1), "MS Sans Serif");
  // Language 0 is accepted as well and gives the Slovenian text.
  EXPECT_EQ(Localised(u"TData", u"strings", u"IDS_0", 0), "Servis ni na voljo!");
  EXPECT_EQ(Localised(u"TData", u"strings", u"IDS_191", 3),
            "Očekuje se format: DD.MM.YYYY HH:MM:SS ");
}

// Each lookup spoils one part of an address that otherwise works: the row, the section, the case
// of the key, the language just above and below the range, the component. Not finding a text is
// EOLV_S_FALSE, whereas a null out pointer is an error code.
TEST(LocalisedTexts, UnknownRowsAndLanguagesAreNotFound) {
  EXPECT_EQ(Localised(u"TData", u"strings", u"IDS_2", 1, EOLV_S_FALSE), "<null>");
  EXPECT_EQ(Localised(u"TData", u"captions", u"IDS_0", 1, EOLV_S_FALSE), "<null>");
  EXPECT_EQ(Localised(u"TData", u"strings", u"ids_0", 1, EOLV_S_FALSE), "<null>")
      << "keys are exact";
  EXPECT_EQ(Localised(u"TData", u"strings", u"IDS_0", 5, EOLV_S_FALSE), "<null>");
  EXPECT_EQ(Localised(u"TData", u"strings", u"IDS_0", -1, EOLV_S_FALSE), "<null>");
  EXPECT_EQ(Localised(u"TNone", u"strings", u"IDS_0", 1, EOLV_S_FALSE), "<null>");
  EXPECT_EQ(eolv_GetLocalisedText(u"TData", u"strings", u"IDS_0", 1, nullptr), EOLV_E_POINTER);
}

TEST(LocalisedTexts, LanguagesAndEmptyMacedonianColumn) {
  // The order is part of the contract: the position plus one is the language number the C
  // interface takes.
  const auto languages = Languages();
  EXPECT_EQ(std::vector<std::string_view>(languages.begin(), languages.end()),
            (std::vector<std::string_view>{"English", "Slovenscina", "Srbscina", "Makedonscina"}));
  for (const TranslationTable* table : {&TransferWindowTranslations(), &DataModuleTranslations()}) {
    // This is what makes EOLV_LANGUAGE_ACTIVE resolve to Slovenian in the caption test above.
    EXPECT_EQ(table->activeLanguage, 2);
    for (const TranslationSection& section : table->sections) {
      for (const TranslationRow& row : section.rows) {
        EXPECT_EQ(row.texts[3], "") << row.key;
      }
    }
  }
}

TEST_F(Settings, ServiceHostsChangeTheEndpointsAndBadHostsAreRefused) {
  // Both hosts are given with a port, which has to come back unchanged from the getters.
  ASSERT_EQ(eolv_SetServiceHosts(u"prod.example.test:8443", u"127.0.0.1:9"), 0)
      << TakeError().description;
  EXPECT_EQ(ProductionHost(), "prod.example.test:8443");
  EXPECT_EQ(TestHost(), "127.0.0.1:9");
  ASSERT_EQ(eolv_SetServiceHosts(nullptr, u"127.0.0.1:10"), 0);
  EXPECT_EQ(ProductionHost(), "prod.example.test:8443") << "NULL keeps a value";
  EXPECT_EQ(TestHost(), "127.0.0.1:10");

  Ref<eOlvestraFunc> func = NewFunc();
  // The switch is made on one object, but EndpointAddress() takes no object: the endpoint it
  // builds from the production host is shared.
  ASSERT_EQ(eOlvestraFunc_useSSL(func.get(), u"1"), 0);
  EXPECT_EQ(EndpointAddress(), "https://prod.example.test:8443/EOlvestra");

  // Each value breaks one rule: a scheme, a path, a port that is not a number, a space. The error
  // text has to quote the refused value so that a caller can tell which host was wrong.
  for (const char16_t* bad : {u"http://host", u"host/path", u"host:notaport", u"two words"}) {
    EXPECT_EQ(eolv_SetServiceHosts(bad, nullptr), EOLV_E_INVALIDARG) << Utf8(bad);
    ErrorInfo error = TakeError();
    EXPECT_NE(error.description.find(Utf8(bad)), std::string::npos) << error.description;
    EXPECT_EQ(error.source, "eOlvestraSOAP");
  }
  // Four refusals later the last accepted host is still in place, so a value is checked before it
  // is stored.
  EXPECT_EQ(ProductionHost(), "prod.example.test:8443");
}

TEST_F(Settings, TimeoutsCodePageAndCaBundleValidateTheirValues) {
  ASSERT_EQ(eolv_SetTimeouts(5, 7), 0);
  EXPECT_EQ(ConnectTimeout(), 5);
  EXPECT_EQ(StallTimeout(), 7);
  // Only the first value is bad, yet the valid 9 must not be stored either; both are checked
  // before one is changed.
  EXPECT_EQ(eolv_SetTimeouts(-1, 9), EOLV_E_INVALIDARG);
  EXPECT_EQ(TakeError().description, "Timeouts must not be negative (connect -1, stall 9)");
  EXPECT_EQ(StallTimeout(), 7) << "neither changes";
  // Zero selects the default and does not mean "no timeout".
  ASSERT_EQ(eolv_SetTimeouts(0, 0), 0);
  EXPECT_EQ(ConnectTimeout(), kDefaultConnectTimeoutSeconds);

  EXPECT_EQ(eolv_SetCodePage(u"no-such-code-page"), EOLV_E_INVALIDARG);
  EXPECT_FALSE(TakeError().description.empty());
  // The code page is process-wide, so the name in force is remembered and put back at the end of
  // this block.
  const std::string before = ansi::CodePage();
  ASSERT_EQ(eolv_SetCodePage(u"ISO-8859-2"), 0) << TakeError().description;
  EXPECT_EQ(ansi::CodePage(), "ISO-8859-2");
  ASSERT_EQ(eolv_SetCodePage(U16(before).c_str()), 0);

  // A bundle that does not exist is refused when it is set, not at the first transfer. NULL is
  // accepted.
  EXPECT_EQ(eolv_SetCABundle(u"/nonexistent/ca.pem"), EOLV_E_INVALIDARG);
  EXPECT_FALSE(TakeError().description.empty());
  EXPECT_EQ(eolv_SetCABundle(nullptr), 0);
}

struct Collected {
  std::vector<std::u16string> texts;
};

// Copies the text into the list, so the test does not depend on how long the library keeps the
// pointer valid. The context is the Collected given at registration.
void Collect(const char16_t* text, void* context) {
  static_cast<Collected*>(context)->texts.emplace_back(text);
}

TEST_F(Settings, MessageHandlerReceivesWhatAMessageBoxWouldShow) {
  Collected collected;
  eolv_SetMessageHandler(Collect, &collected);
  // Nothing is expected to listen on port 1, so the login cannot reach a service. The call still
  // returns 0, and the failure shows only in the text given to the handler.
  SetEndpointAddress("http://127.0.0.1:1/EOlvestra");
  Ref<eOlvestraFunc> func = NewFunc();
  Out guid;
  ASSERT_EQ(eOlvestraFunc_login(func.get(), u"u", u"p", guid.ptr()), 0);
  // Unregistered while `collected` still exists, because the library was given its address.
  eolv_SetMessageHandler(nullptr, nullptr);
  ASSERT_EQ(collected.texts.size(), 1u);
  EXPECT_EQ(collected.texts[0], u"Servis is not available!");
}

struct ProgressLog {
  int calls = 0;
  // Returned from each progress call: 0 lets the transfer go on, 1 cancels it.
  int32_t answer = 0;
};

int32_t OnProgress(const EOLV_PROGRESS* progress, void* context) {
  auto* log = static_cast<ProgressLog*>(context);
  ++log->calls;
  // A sendTotal of 0 sets no limit to check against, so `sent` is compared with itself and passes.
  // Otherwise no more may be reported as sent than the total.
  EXPECT_LE(progress->sent, progress->sendTotal == 0 ? progress->sent : progress->sendTotal);
  return log->answer;
}

TEST_F(Settings, ProgressHandlerSeesTransfersAndCanCancelThem) {
  LoopbackServer server(LoopbackServer::Always(ReturnReply("version", "1")));
  PointAt(server);
  Ref<eOlvestraFunc> func = NewFunc();
  ProgressLog log;
  eolv_SetProgressHandler(OnProgress, &log);
  Out result;
  ASSERT_EQ(eOlvestraFunc_version(func.get(), result.ptr()), 0) << TakeError().description;
  EXPECT_GT(log.calls, 0);

  // OnProgress reads the answer through the context pointer, so changing the field is enough to
  // cancel the next transfer without registering again.
  log.answer = 1;
  EXPECT_EQ(eOlvestraFunc_version(func.get(), result.ptr()), kUnexpected);
  EXPECT_FALSE(TakeError().description.empty());
  eolv_SetProgressHandler(nullptr, nullptr);
  // The same object must work again after a cancelled call, and the same Out can take the text
  // because ptr() frees the earlier one.
  ASSERT_EQ(eOlvestraFunc_version(func.get(), result.ptr()), 0);
}

}  // namespace
}  // namespace eolvestra::test
