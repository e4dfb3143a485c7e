/*
 * Checks loadXmlFileOrExit, which returns the root of a parsed file whose first tag matches the
 * name given. Otherwise it shows an XML Parsing error box naming the file and the parser's
 * message, then exits with 255. The fixture empties the message box handler so boxes reach
 * standard error, where death tests match them, and resets the parser options that a load changes.
 */
#include <gtest/gtest.h>

#include <string>

#include "config/xmlparser.h"
#include "platform/ui/messagebox.h"
#include "tests/support/scratchdirectory.h"

namespace {

class LoadXmlFileOrExit : public testing::Test {
 protected:
  void SetUp() override {
    platform::setMessageBoxHandler({});
    setXmlParserOptions(true, true, true);
  }
  // Reset after each test as well, since loading a file can switch utf8Text off, as the encoding
  // tests show.
  void TearDown() override { setXmlParserOptions(true, true, true); }

  testing_support::ScratchDirectory dir_;
};

struct FailureCase {
  const char* label;
  const char* content;  // null: no file at all
  const char* expectedBox;
};

class LoadFailure : public LoadXmlFileOrExit, public testing::WithParamInterface<FailureCase> {};

// The box goes to standard error when no dialog is up; the death test sees it there.
TEST_P(LoadFailure, ShowsTheBoxAndExitsWith255) {
  const FailureCase& c = GetParam();
  // A null content gives the path of a file that is never written.
  const std::string file =
      c.content != nullptr ? dir_.write("Lumorraconfig.xml", c.content) : (dir_.path() / "Lumorraconfig.xml").string();
  // This is a regular expression: the directory part of the name is matched by [^']*, and the
  // case's own trailing $ makes the box end there.
  const std::string box = std::string("\\[XML Parsing error\\]\nXML Parsing error inside file '[^']*Lumorraconfig.xml'.\n") +
                          c.expectedBox;
  EXPECT_EXIT(loadXmlFileOrExit(file, "VAVID"), testing::ExitedWithCode(255), box);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoadFailure,
    testing::Values(
        FailureCase{"Missing", nullptr, "Error: File not found\nAt line 0, column 0.\n\n$"},
        FailureCase{"Empty", "", "Error: No XML data\nAt line 0, column 0.\n\n$"},
        FailureCase{"OtherRoot", "<scene><a/></scene>",
                    "Error: First Tag not found\nAt line 0, column 0.\nFirst Tag should be 'VAVID'.\n\n$"},
        FailureCase{"WarningIsFatal", "<VAVID>\n<a></VAVID>", "Warning: Unmatched end tag\nAt line 2, column 12.\n\n$"},
        FailureCase{"WrongRootEndTag", "<VAVID></Vavidx>", "Error: Unmatched end tag\nAt line 1, column 17.\n\n$"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.label); });

TEST_F(LoadXmlFileOrExit, ReturnsTheRootOfAGoodFile) {
  const std::string file = dir_.write("Lumorraconfig.xml", "<?xml version=\"1.0\"?>\n<vavid><a>x</a></vavid>\n");
  // A lowercase root passes for VAVID and child A finds element a, so tag names are matched
  // regardless of case.
  const XmlNodeRef root = loadXmlFileOrExit(file, "VAVID");
  EXPECT_STREQ(root.child("A").text(0), "x");
}

TEST_F(LoadXmlFileOrExit, Latin1DeclaredFileIsReadOneBytePerCharacter) {
  // Read as UTF-8, the byte E9 would swallow the '<' after it and break the end tag.
  const std::string file = dir_.write("Lumorraconfig.xml",
                                      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<VAVID><a>caf\xE9</a></VAVID>");
  const XmlNodeRef root = loadXmlFileOrExit(file, "VAVID");
  EXPECT_STREQ(root.child("a").text(0), "caf\xE9");
  EXPECT_FALSE(xmlParserOptions().utf8Text);
}

TEST_F(LoadXmlFileOrExit, Utf16FileKeepsEveryCharacter) {
  const std::u16string text = u"<VAVID><a>Gel\u00e4nde \u65e5 \U0001F600</a></VAVID>";
  std::string data = "\xFF\xFE";
  // Writes UTF-16 little-endian after the FF FE byte order mark, low byte first; the emoji is two
  // surrogate units.
  for (char16_t unit : text) data += std::string{static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
  const XmlNodeRef root = loadXmlFileOrExit(dir_.write("Lumorraconfig.xml", data), "VAVID");
  // 16-bit text becomes UTF-8, the system's multibyte encoding, although the guess
  // says to read one byte per character.
  EXPECT_STREQ(root.child("a").text(0), "Gel\xC3\xA4nde \xE6\x97\xA5 \xF0\x9F\x98\x80");
  EXPECT_FALSE(xmlParserOptions().utf8Text);
}

TEST_F(LoadXmlFileOrExit, VeryLongFileNameIsShownWhole) {
  // Ten 200-character directories that do not exist; the expected tail shows that the name reaches
  // the box uncut.
  const std::string name = dir_.path().string() + "/" + std::string(200, 'n') + "/" + std::string(200, 'm') +
                           "/" + std::string(200, 'o') + "/" + std::string(200, 'p') + "/" +
                           std::string(200, 'q') + "/" + std::string(200, 'r') + "/" + std::string(200, 's') +
                           "/" + std::string(200, 't') + "/" + std::string(200, 'u') + "/" +
                           std::string(200, 'v') + "/Lumorraconfig.xml";
  EXPECT_EXIT(loadXmlFileOrExit(name, "VAVID"), testing::ExitedWithCode(255),
              std::string(200, 'v') + "/Lumorraconfig.xml'.\nError: File not found\nAt line 0, column 0.\n");
}

}  // namespace
