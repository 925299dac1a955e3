// The man page as man shows it: each usage line on a line of its own, every option, and
// every method as an entry of its own with its help text, all from the one description.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "Help.h"
#include "ManPage.h"
#include "Options.h"
#include "Process.h"
#include "common/TempDir.h"

namespace eolvestra::cli {
namespace {

using testing::Contains;

// Blanks at the ends dropped and runs of blanks made one, as justification spreads them.
std::string Squeezed(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The page laid out by groff, wide enough that an entry's first line holds its name.
std::vector<std::string> Rendered() {
  test::TempDir dir;
  {
    std::ofstream page(dir / "eolvestra.1");
    WriteManPage(page, "9.8.7");
  }
  const test::ProcessResult r = test::RunProcess(
      {EOLV_GROFF, "-man", "-Tutf8", "-P-cbou", "-rLL=160n", (dir / "eolvestra.1").string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "") << "groff warned";
  std::vector<std::string> lines;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) lines.push_back(Squeezed(line));
  return lines;
}

// The text of the entry headed `head`: after it on its line (a short head shares its line
// with the text) and on the lines up to the next empty one, joined.
std::string EntryText(const std::vector<std::string>& lines, const std::string& head) {
  auto at = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
    return line == head || line.starts_with(head + " ");
  });
  if (at == lines.end()) return "<no entry '" + head + "'>";
  std::string text = at->substr(std::min(at->size(), head.size() + 1));
  for (++at; at != lines.end() && !at->empty(); ++at) text += (text.empty() ? "" : " ") + *at;
  return text;
}

TEST(ManPage, ShowsEachUsageLineEveryOptionAndEveryMethodWithItsHelp) {
  const std::vector<std::string> lines = Rendered();
  for (const std::string& usage : UsageLines()) EXPECT_THAT(lines, Contains(usage));
  EXPECT_THAT(lines, Contains(testing::StartsWith("eOlvestraSOAP 9.8.7 ")));

  const auto options = std::find(lines.begin(), lines.end(), "OPTIONS");
  const auto methods = std::find(lines.begin(), lines.end(), "METHODS");
  ASSERT_LT(options, methods);
  const std::vector<std::string> optionLines(options, methods);
  for (const OptionHelp& option : OptionList()) {
    EXPECT_EQ(EntryText(optionLines, option.name), Squeezed(option.description));
  }

  const EOLV_LIBRARY_INFO* library = eolv_GetLibraryInfo();
  for (std::uint32_t i = 0; i < library->interfaceCount; ++i) {
    const EOLV_INTERFACE_INFO& interface = library->interfaces[i];
    EXPECT_THAT(lines, Contains(ObjectTitle(interface)));
    for (std::uint32_t m = 0; m < interface.methodCount; ++m) {
      const EOLV_METHOD_INFO& method = interface.methods[m];
      std::string entry = Synopsis(method);
      if (const auto arrow = entry.find(" -> "); arrow != std::string::npos) {
        entry.replace(arrow, 4, " \u2192 ");
      }
      EXPECT_EQ(EntryText(lines, entry),
                Squeezed(eolv_GetMethodHelp(interface.kind, method.dispid)));
    }
  }
}

}  // namespace
}  // namespace eolvestra::cli
