// The binary as a user runs it: help, usage errors, local calls, run files and standard
// input. None of these needs a service.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "Process.h"
#include "common/TempDir.h"

namespace eolvestra::test {
namespace {

using testing::HasSubstr;
using testing::Not;

TEST(CliHelp, ListsEveryMethodWithItsParameters) {
  const ProcessResult r = RunCli({"--help"});
  EXPECT_EQ(r.exitCode, 0);
  for (const char* line :
       {"login userName password -> GUID", "receiveDocumentFN docId documentFN",
        "isUserEDIEnabled userName password TaxId -> Result", "useTest isTestEnv",
        "setHalcomEnvelopeIclFN EnvelopeFN GUID IssuerTaxPrefix RecipientTaxPrefix",
        "getHalcomIclPackFN packFN", "--stall-timeout S", "--lang LANG"}) {
    EXPECT_THAT(r.out, HasSubstr(line));
  }
  // The word and the option must print the same text, byte for byte.
  EXPECT_EQ(RunCli({"help"}).out, r.out);
}

TEST(CliHelp, DescribesOneMethod) {
  // The method is looked up without regard to case, and the answer shows it in its declared
  // spelling.
  const ProcessResult r = RunCli({"help", "ZAKODIRAJ"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out,
            "zakodiraj inText inPassword -> Result\n"
            "  Function object, IeOlvestraFunc, DISPID 218\n"
            "  Codes inText with the password inPassword, locally, without the service.\n"
            "  inText: in, text\n"
            "  inPassword: in, text\n"
            "  Result: out (the call's value), text\n");
  EXPECT_THAT(RunCli({"help", "receiveDocumentCommit"}).out, HasSubstr("isArchived: in, boolean"));
}

// HTTPS alone points at the production host: the help of each switch says how they combine.
TEST(CliHelp, TheEndpointSwitchesSayWhatTheyDoTogether) {
  const auto flat = [](std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    text.erase(std::unique(text.begin(), text.end(),
                           [](char a, char b) { return a == ' ' && b == ' '; }),
               text.end());
    return text;
  };
  const std::string ssl = flat(RunCli({"help", "useSSL"}).out);
  const std::string test = flat(RunCli({"help", "useTest"}).out);
  EXPECT_THAT(ssl, HasSubstr("useSSL True alone points at the production host over HTTPS"));
  EXPECT_THAT(ssl, HasSubstr("with useTest True as well, the test host over HTTPS"));
  EXPECT_THAT(test, HasSubstr("useTest True alone gives the test host over HTTP"));
  EXPECT_THAT(test, HasSubstr("with useSSL True as well, over HTTPS"));
  for (const std::string& text : {ssl, test}) {
    EXPECT_THAT(text, HasSubstr("Before either is called, calls go to the test host over HTTP"));
  }
}

// A usage error exits 2 with one line on standard error, before any call runs: the
// zakodiraj at the front of the chains below would print something if it ran.
TEST(CliUsage, ErrorsExitTwoWithAOneLineHintAndRunNothing) {
  const struct {
    std::vector<std::string> args;
    const char* fragment;
  } cases[] = {
      {{}, "no method given"},
      {{"--bogus", "version"}, "unknown option --bogus"},
      {{"--lang", "de", "version"}, "--lang"},
      {{"--connect-timeout", "-1", "version"}, "--connect-timeout: -1 must not be negative"},
      {{"--max-time", "soon", "version"}, "--max-time: 'soon' is not a number"},
      {{"--test-host", "a", "--test-host", "b", "version"}, "--test-host given more than once"},
      {{"--code-page", "no-such-page", "zakodiraj", "a", "b"}, "--code-page no-such-page"},
      {{"--test-host", "not a host", "version"}, "--test-host"},
      {{"--ca-bundle", "/no/such/bundle.pem", "version"}, "--ca-bundle"},
      {{"zakodiraj", "a", "b", "+", "logout"}, "unknown method 'logout'"},
      {{"zakodiraj", "a", "b", "+", "login", "ana"}, "login: missing password"},
      {{"zakodiraj", "a", "b", "+"}, "empty call after '+'"},
      {{"zakodiraj", "a", "b", "+", "run", "/no/such/file"}, "cannot read run file /no/such/file"},
      {{"zakodiraj", "a", "b", "+", "help"}, "help stands alone"},
      {{"help", "nothing"}, "unknown method 'nothing'"},
  };
  for (const auto& c : cases) {
    const ProcessResult r = RunCli(c.args);
    const std::string shown = testing::PrintToString(c.args);
    EXPECT_EQ(r.exitCode, 2) << shown;
    EXPECT_EQ(r.out, "") << shown;
    EXPECT_THAT(r.err, HasSubstr(c.fragment)) << shown;
    EXPECT_THAT(r.err, testing::StartsWith("eolvestra: ")) << shown;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << shown << r.err;
    EXPECT_EQ(r.err.find("(eolvestra --help"), r.err.rfind("(eolvestra --help")) << r.err;
  }
}

// Defaults from the environment; an option given on the command line wins.
TEST(CliUsage, EnvironmentGivesDefaultsThatOptionsOverride) {
  const std::string cli = EOLV_CLI_EXE;
  ProcessResult r = RunProcess({"/usr/bin/env", "EOLVESTRA_STALL_TIMEOUT=later", cli, "version"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err,
            "eolvestra: EOLVESTRA_STALL_TIMEOUT: 'later' is not a number (eolvestra --help "
            "shows the usage)\n");
  r = RunProcess({"/usr/bin/env", "EOLVESTRA_STALL_TIMEOUT=later", cli, "--stall-timeout", "0.5",
                  "zakodiraj", "a", "b"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // A bad value names the variable it came from, not an option that was never given.
  for (const char* setting :
       {"EOLVESTRA_TEST_HOST=not a host", "EOLVESTRA_PRODUCTION_HOST=not a host",
        "EOLVESTRA_CA_BUNDLE=/no/such/bundle.pem", "EOLVESTRA_MAX_TIME=-2"}) {
    const std::string variable(setting, std::strchr(setting, '='));
    r = RunProcess({"/usr/bin/env", setting, cli, "version"});
    EXPECT_EQ(r.exitCode, 2) << setting;
    EXPECT_THAT(r.err, testing::StartsWith("eolvestra: " + variable)) << setting;
    EXPECT_THAT(r.err, Not(testing::ContainsRegex("--[a-z]+-"))) << r.err;
  }
}

TEST(CliUsage, MessagesNeverShowAPassword) {
  // Three ways to fail after a password was given: one word too many, the user name left out, and
  // a value for GUID, which login lists as an output. A message that quoted the offending words
  // would show the password.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"login", "ana", "Geheim-42", "extra"},
                                             {"login", "--password=Geheim-42"},
                                             {"login", "ana", "Geheim-42", "--GUID=x"}}) {
    const ProcessResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_THAT(r.err, Not(HasSubstr("Geheim-42")));
  }
}

TEST(CliCalls, BindsByPositionAndByNameAlike) {
  const ProcessResult byPosition = RunCli({"zakodiraj", "Račun 42", "geslo"});
  // The names come in the other order and in another case than the help shows, and must still bind
  // to the same parameters.
  const ProcessResult byName = RunCli({"zakodiraj", "--inPassword=geslo", "--INTEXT=Račun 42"});
  const ProcessResult mixed = RunCli({"zakodiraj", "Račun 42", "--inpassword=geslo"});
  ASSERT_EQ(byPosition.exitCode, 0) << byPosition.err;
  EXPECT_FALSE(byPosition.out.empty());
  EXPECT_EQ(byName.out, byPosition.out);
  EXPECT_EQ(mixed.out, byPosition.out);

  // Plain output ends each value with a line feed. It is cut off here, since it is not part of the
  // coded text and would spoil the decoding.
  const std::string coded = byPosition.out.substr(0, byPosition.out.size() - 1);
  // The double dash makes the coded text positional whatever its first characters are; a text
  // beginning with two dashes would otherwise be read as a named value.
  const ProcessResult decoded = RunCli({"odkodiraj", "--", coded, "geslo"});
  EXPECT_EQ(decoded.exitCode, 0) << decoded.err;
  EXPECT_EQ(decoded.out, "Račun 42\n");
}

TEST(CliCalls, ChainsRunInOrderAndJsonGivesOneObjectEach) {
  const ProcessResult r = RunCli(
      {"--json", "zakodiraj", "x", "k", "+", "zakodiraj", "", "k", "+", "odkodiraj", "", "k"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> lines;
  // getline drops the line feeds, so three objects, each on its own line, give exactly three
  // entries.
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 3u) << r.out;
  // The coded text is not pinned here, just that it is not empty and needs no quote inside. An
  // empty text codes to an empty text, so the two lines after it can be compared whole.
  EXPECT_THAT(lines[0],
              testing::MatchesRegex(R"(\{"method":"zakodiraj","outputs":\{"Result":"[^"]+"\}\})"));
  EXPECT_EQ(lines[1], R"({"method":"zakodiraj","outputs":{"Result":""}})");
  EXPECT_EQ(lines[2], R"({"method":"odkodiraj","outputs":{"Result":""}})");
}

TEST(CliCalls, AFailingCallPrintsItsDescriptionAndStopsTheRun) {
  // Unlike a docId that is no number, which is a usage error before anything runs, a bad boolean
  // is found when useSSL itself is called. The first call has printed its line by then.
  const ProcessResult r =
      RunCli({"zakodiraj", "", "k", "+", "useSSL", "yes", "+", "zakodiraj", "", "k"});
  EXPECT_EQ(r.exitCode, 43);  // a bad argument
  EXPECT_EQ(r.out, "\n");     // the first call's empty result; the last one never ran
  EXPECT_EQ(r.err, "eolvestra: useSSL: 'yes' is not a valid boolean value\n");
}

// A number is read when its call runs, as a boolean is: a bad one fails that call alone.
TEST(CliCalls, ABadWholeNumberIsABadArgumentOfItsCall) {
  TempDir dir;
  const std::string target = (dir / "received.xml").string();
  for (const char* word : {"abc", "2147483648", "1.5", "", "+-5"}) {
    const ProcessResult r = RunCli({"--test-host", "127.0.0.1:1", "--json", "--keep-going",
                                    "zakodiraj", "", "k", "+", "receiveDocumentFN", word, target,
                                    "+", "zakodiraj", "", "k"});
    EXPECT_EQ(r.exitCode, 43) << word;
    EXPECT_EQ(r.err, std::string("eolvestra: receiveDocumentFN: Type mismatch in argument 'docId' "
                                 "of receiveDocumentFN: '") +
                         word + "' is not a 32-bit integer\n");
    const std::string done = R"({"method":"zakodiraj","outputs":{"Result":""}})" "\n";
    EXPECT_THAT(r.out, testing::StartsWith(done + R"({"method":"receiveDocumentFN","error":)"));
    EXPECT_THAT(r.out, HasSubstr(R"("category":"input","exitStatus":43,)"));
    EXPECT_THAT(r.out, testing::EndsWith("}}\n" + done))        << word;
  }
  EXPECT_FALSE(std::filesystem::exists(target));

  // In a run file the calls before it run, and an earlier failure's status stays.
  WriteFile(dir / "calls.txt",
            "setEnvelopeFN " + (dir / "missing.xml").string() + "\nreceiveDocumentFN abc " +
                target + "\nzakodiraj '' k\n");
  const ProcessResult r = RunCli({"--keep-going", "run", (dir / "calls.txt").string()});
  EXPECT_EQ(r.exitCode, 42) << r.err;
  EXPECT_THAT(r.err, HasSubstr("calls.txt: line 1: setEnvelopeFN: "));
  EXPECT_THAT(r.err, HasSubstr("calls.txt: line 2: receiveDocumentFN: Type mismatch"));
  EXPECT_EQ(r.out, "\n");
}

TEST(CliCalls, OutputsThatCannotBeWrittenAreAFailure) {
  // The path after the script becomes $0, which spares quoting it inside the script. With exec the
  // shell is replaced, so the exit status is the CLI's own. Writes to /dev/full fail as on a full
  // disk.
  const ProcessResult r =
      RunProcess({"/bin/sh", "-c", "exec \"$0\" zakodiraj a b >/dev/full", EOLV_CLI_EXE});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "eolvestra: zakodiraj: its outputs could not be written\n");
}

TEST(CliCalls, PackMethodFailuresCarryTheLibraryText) {
  TempDir dir;
  // The directory is new and empty, so the named file cannot exist.
  const ProcessResult r = RunCli({"setEnvelopeFN", (dir / "missing.xml").string()});
  EXPECT_EQ(r.exitCode, 42);  // a local file
  EXPECT_THAT(r.err, testing::StartsWith("eolvestra: setEnvelopeFN: "));
  EXPECT_THAT(r.err, HasSubstr("missing.xml"));
}

// A run file with the quoting a user writes: comments, both quotes, escapes, empty words,
// a word over two lines and a joined line.
TEST(CliRun, RunsAFileWithShellQuoting) {
  TempDir dir;
  // Holds what is hard to quote: both kinds of quotes, a backslash, a dollar sign and a line feed.
  // The script below must give exactly this text, with $x left as it stands.
  const std::string text = "a 'b' \"c\\\"d\" $x\nline two";
  const std::string script =
      "# codes and decodes one text\n"
      "zakodiraj 'a '\\''b'\\'' \"c\\\"d\" $x\n"
      "line two' \"key with blanks\"\n"
      "\n"
      "odkodiraj --inPassword=\"key with blanks\" \\\n"
      "  --inText=\"$(cat coded)\"   # replaced below\n";
  // Code first to learn the coded text, then let the file decode it.
  const ProcessResult coded = RunCli({"zakodiraj", text, "key with blanks"});
  ASSERT_EQ(coded.exitCode, 0) << coded.err;
  // Without the line feed that ends the plain output.
  const std::string codedText = coded.out.substr(0, coded.out.size() - 1);
  std::string withCoded = script;
  // The placeholder is 12 characters long. The coded text lands between double quotes, so this
  // works while it holds no character that is special there; the JSON expected below puts it in
  // unescaped as well.
  withCoded.replace(withCoded.find("$(cat coded)"), 12, codedText);
  WriteFile(dir / "calls.txt", withCoded);

  const ProcessResult r = RunCli({"--json", "run", (dir / "calls.txt").string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // In the decoded text each quote gets a backslash and each backslash is doubled, so the text's
  // own backslash and quote come out as three backslashes and a quote. The line feed becomes \n,
  // which keeps each object on one line.
  EXPECT_EQ(r.out, "{\"method\":\"zakodiraj\",\"outputs\":{\"Result\":\"" + codedText +
                       "\"}}\n{\"method\":\"odkodiraj\",\"outputs\":{\"Result\":\"a 'b' "
                       "\\\"c\\\\\\\"d\\\" $x\\nline two\"}}\n");
}

// Saved on Windows: a byte-order mark before the first call. A directory is no run file.
TEST(CliRun, SkipsAByteOrderMarkAndRefusesADirectory) {
  TempDir dir;
  // The last hex escape ends at the z; a letter from a to f in its place would be taken into the
  // escape. The line also ends in a carriage return and line feed.
  WriteFile(dir / "calls.txt", "\xEF\xBB\xBFzakodiraj a b\r\n");
  ProcessResult r = RunCli({"run", (dir / "calls.txt").string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // Equal output shows that neither the mark got into the method name nor the carriage return into
  // the last word.
  EXPECT_EQ(r.out, RunCli({"zakodiraj", "a", "b"}).out);

  r = RunCli({"run", dir.path().string()});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_THAT(r.err, HasSubstr(": it is a directory"));
}

TEST(CliRun, AnErrorInAFileNamesItsLineAndRunsNothing) {
  TempDir dir;
  WriteFile(dir / "calls.txt", "zakodiraj a b\n\nzakodiraj 'open b\n");
  ProcessResult r = RunCli({"run", (dir / "calls.txt").string()});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, HasSubstr("calls.txt: line 3: unterminated single quote"));

  WriteFile(dir / "calls.txt", "zakodiraj a b\nrun other.txt\n");
  r = RunCli({"run", (dir / "calls.txt").string()});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_THAT(r.err, HasSubstr("calls.txt: line 2: run cannot be used inside a run file"));

  // A line may itself be a chain, and an error in its second call is reported under the number of
  // that line.
  WriteFile(dir / "calls.txt", "zakodiraj a b + version extra\n");
  r = RunCli({"run", (dir / "calls.txt").string()});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_THAT(r.err, HasSubstr("calls.txt: line 1: version takes 0 argument(s)"));
}

TEST(CliRun, ReadsStandardInputLineByLine) {
  // Two quotes with nothing between them are an empty word, not a missing one. Both calls give an
  // empty text, and plain output prints each as a bare line feed.
  const ProcessResult r = RunCli({"run", "-"}, "zakodiraj '' k\n'odkodiraj' '' \"k\"\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "\n\n");
}

TEST(CliRun, StandardInputRunsWhatCameBeforeAnError) {
  // Lines are run as they come, so a later line's usage error stops after the earlier ones.
  const ProcessResult r = RunCli({"run", "-"}, "zakodiraj '' k\nzakodiraj 'a\n");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "\n");
  EXPECT_THAT(r.err, HasSubstr("standard input: line 2: unterminated single quote"));
}

TEST(CliRun, AQuotedWordMaySpanLinesOfStandardInput) {
  // The line feed inside the quotes must not end the call, although input is read line by line.
  // The direct call passes the same text as one argument, so equal output shows that nothing was
  // lost or added.
  const ProcessResult coded = RunCli({"--json", "run", "-"}, "zakodiraj 'one\ntwo' k\n");
  ASSERT_EQ(coded.exitCode, 0) << coded.err;
  const ProcessResult direct = RunCli({"--json", "zakodiraj", "one\ntwo", "k"});
  EXPECT_EQ(coded.out, direct.out);
}

}  // namespace
}  // namespace eolvestra::test
