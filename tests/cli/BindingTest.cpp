#include "Binding.h"

#include <gtest/gtest.h>

#include "Errors.h"

namespace eolvestra::cli {
namespace {

using Named = std::vector<std::pair<std::string, std::string>>;

// Leaving out `named` gives a purely positional call.
Call MakeCall(std::string method, std::vector<std::string> positional, Named named = {}) {
  return Call{std::move(method), std::move(positional), std::move(named)};
}

// The input texts of a bound call by parameter name, outputs as "<out>".
std::map<std::string, std::u16string> Inputs(const BoundCall& bound) {
  // Keyed by the description's parameter names, so comparisons ignore argument order but still
  // check the spelling that Bind settled on.
  std::map<std::string, std::u16string> inputs;
  for (const BoundArgument& a : bound.arguments) {
    inputs[a.param->name] = IsInput(*a.param) ? a.text : u"<out>";
  }
  return inputs;
}

// The caller may use any letter case, but the method found carries the description's own spelling:
// "useSsl" gives "useSSL".
TEST(FindMethod, PicksTheObjectByTheMethodNameIgnoringCase) {
  const struct {
    const char* name;
    int kind;
    const char* canonical;
  } cases[] = {
      {"login", EOLV_KIND_FUNC, "login"},
      {"SENDDOCUMENTFN", EOLV_KIND_FUNC, "sendDocumentFN"},
      {"useSsl", EOLV_KIND_FUNC, "useSSL"},
      {"getpackfn", EOLV_KIND_PACK, "getPackFN"},
      {"setHalcomEnvelopeIclFN", EOLV_KIND_PACK, "setHalcomEnvelopeIclFN"},
  };
  for (const auto& c : cases) {
    const MethodRef ref = FindMethod(c.name);
    // Fatal on purpose, since the lines below dereference the method.
    ASSERT_NE(ref.method, nullptr) << c.name;
    EXPECT_EQ(ref.interface->kind, c.kind) << c.name;
    EXPECT_STREQ(ref.method->name, c.canonical);
  }
  // An unknown or empty name is answered with a null method, not an exception; turning that into a
  // usage error is left to Bind.
  EXPECT_EQ(FindMethod("logout").method, nullptr);
  EXPECT_EQ(FindMethod("").method, nullptr);
}

// Two texts give three arguments, because the output GUID gets a slot of its own after userName
// and password.
TEST(Bind, ByPositionFillsTheInputsInInterfaceOrderAndLeavesOutputSlots) {
  const BoundCall bound = Bind(MakeCall("login", {"ana", "s3cret"}));
  ASSERT_EQ(bound.arguments.size(), 3u);
  EXPECT_EQ(Inputs(bound), (std::map<std::string, std::u16string>{
                               {"userName", u"ana"}, {"password", u"s3cret"}, {"GUID", u"<out>"}}));
  EXPECT_FALSE(IsInput(*bound.arguments[2].param));
}

// Both styles mix in one call: the positional text takes the first input, docB64Encoded, and the
// names fill the rest whatever their order.
TEST(Bind, ByNameInAnyOrderAndLetterCase) {
  const BoundCall bound =
      Bind(MakeCall("transformDocumentByType", {"QUJD"},
                    {{"docformatout", "PDF"}, {"docType", "Invoice"}, {"DOCFORMATIN", "XML"}}));
  EXPECT_EQ(Inputs(bound), (std::map<std::string, std::u16string>{{"docB64Encoded", u"QUJD"},
                                                                  {"docType", u"Invoice"},
                                                                  {"docFormatIn", u"XML"},
                                                                  {"docFormatOut", u"PDF"},
                                                                  {"Result", u"<out>"}}));
}

// The 12 input bytes become 8 UTF-16 units: each two-byte letter turns into one unit, and the
// four-byte emoji into a surrogate pair. The hex escapes end where they should because the letters
// after them are not hex digits.
TEST(Bind, TextIsTakenAsUtf8) {
  const BoundCall bound =
      Bind(MakeCall("findELocations", {"\xC5\xA0i\xC5\xA1ka \xF0\x9F\x93\x84"}));
  EXPECT_EQ(bound.arguments[0].text, u"Šiška 📄");
}

// An empty text counts as given, so neither parameter is reported missing. For a number parameter
// it is refused, as a case below shows.
TEST(Bind, EmptyTextIsAnArgument) {
  const BoundCall bound = Bind(MakeCall("getDocumentList", {"", ""}));
  EXPECT_EQ(bound.arguments[0].text, u"");
}

TEST(Bind, RefusesWhatDoesNotFitTheMethod) {
  const struct {
    Call call;
    const char* message;
  } cases[] = {
      {MakeCall("logout", {}), "unknown method 'logout'"},
      {MakeCall("login", {"ana", "pw", "extra"}),
       "login takes 2 argument(s) (userName password), 3 given"},
      {MakeCall("version", {"x"}), "version takes 0 argument(s) (none), 1 given"},
      {MakeCall("login", {"ana"}), "login: missing password (inputs: userName password)"},
      {MakeCall("login", {"ana", "pw"}, {{"GUID", "x"}}),
       "login has no input named 'GUID' (inputs: userName password)"},
      {MakeCall("login", {"ana"}, {{"username", "bo"}}), "login: userName given twice"},
      {MakeCall("getPackFN", {}, {{"packFN", "a"}, {"PACKFN", "b"}}),
       "getPackFN: packFN given twice"},
      {MakeCall("login", {"ana", "\xC3\x28"}), "login: password is not valid UTF-8 text"},
  };
  for (const auto& c : cases) {
    try {
      Bind(c.call);
      ADD_FAILURE() << "accepted " << c.call.method;
    } catch (const UsageError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// The arrow appears only when there are outputs, so useTest ends after its input, and getMyRoles,
// with no inputs, goes straight to it.
TEST(Synopsis, ShowsInputsThenOutputs) {
  EXPECT_EQ(Synopsis(*FindMethod("login").method), "login userName password -> GUID");
  EXPECT_EQ(Synopsis(*FindMethod("useTest").method), "useTest isTestEnv");
  EXPECT_EQ(Synopsis(*FindMethod("getMyRoles").method), "getMyRoles -> Result");
}

}  // namespace
}  // namespace eolvestra::cli
