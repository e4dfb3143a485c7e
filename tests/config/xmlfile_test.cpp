/*
 * Tests how parseXmlData and parseXmlFile choose an encoding and read a document:
 * guessXmlEncoding's UTF-8 decision, UTF-16 input with or without a byte order mark, and agreement
 * between a UTF-16 document and the same document in UTF-8. The parser options are process-wide,
 * so the fixture sets all three on both before and after every test; tests that change them leave
 * no trace. Failures are reported through XmlParseResult's code, line and column, and tests also
 * check whether the returned XmlNodeRef is empty.
 */
#include <gtest/gtest.h>

#include <string>

#include "config/xmlparser.h"
#include "tests/support/scratchdirectory.h"

namespace {

const unsigned char* bytesOf(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// With byteOrderMark set, U+FEFF is written first in the chosen byte order, then each unit of the
// text.
std::string utf16(const std::u16string& text, bool bigEndian, bool byteOrderMark) {
  std::string out;
  auto put = [&](char16_t unit) {
    const char low = static_cast<char>(unit & 0xFF);
    const char high = static_cast<char>(unit >> 8);
    out += bigEndian ? std::string{high, low} : std::string{low, high};
  };
  if (byteOrderMark) put(0xFEFF);
  for (char16_t unit : text) put(unit);
  return out;
}

class XmlFileReading : public testing::Test {
 protected:
  // Options set in one test would otherwise carry into the next, so both SetUp and TearDown
  // restore them.
  void SetUp() override { setXmlParserOptions(true, true, true); }
  void TearDown() override { setXmlParserOptions(true, true, true); }
};

struct EncodingCase {
  const char* label;
  std::string bytes;
  bool useDeclaration;
  bool utf8;
};

class EncodingGuess : public XmlFileReading, public testing::WithParamInterface<EncodingCase> {};

TEST_P(EncodingGuess, DecidesWhetherToReadUtf8) {
  const EncodingCase& c = GetParam();
  EXPECT_EQ(guessXmlEncoding(bytesOf(c.bytes), c.bytes.size(), c.useDeclaration), c.utf8);
}

// Long enough to be judged, unlike ShortFile's document, which is valid UTF-8 yet still gives
// false.
const std::string kPlain = "<VAVID><terrainfile>t.ive</terrainfile></VAVID>";

// A stray Latin-1 byte rules out UTF-8, while a sequence cut by the end of the sample is
// tolerated. A UTF-8 mark wins over an invalid byte. With useDeclaration, a declared encoding
// decides, with leading spaces and "utf8" accepted. An encoding keyword without '=' or in capitals
// is ignored, leaving the bytes to decide.
INSTANTIATE_TEST_SUITE_P(
    Heads, EncodingGuess,
    testing::Values(
        EncodingCase{"ShortFile", "<VAVID>caf\xC3\xA9</VAVID>", true, false},
        EncodingCase{"PlainAscii", kPlain, true, true},
        EncodingCase{"WellFormedUtf8", "<VAVID><a>caf\xC3\xA9 \xE2\x82\xAC</a></VAVID>", true, true},
        EncodingCase{"Latin1Byte", "<VAVID><a>caf\xE9</a></VAVID>            ", true, false},
        EncodingCase{"SequenceCutAtEndOfHead", "<VAVID><a>abcdefghijklmnopq\xE2\x82", true, true},
        EncodingCase{"Utf16Text", utf16(u"<VAVID><a>x</a></VAVID>", false, true), true, false},
        EncodingCase{"ByteOrderMarkWins", "\xEF\xBB\xBF<VAVID><a>caf\xE9</a></VAVID>", true, true},
        EncodingCase{"DeclaresLatin1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><VAVID/>", true, false},
        EncodingCase{"DeclarationIgnored", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><VAVID/>", false, true},
        EncodingCase{"DeclaresUtf8", "<?xml version='1.0' encoding = ' UTF-8'?><VAVID/>", true, true},
        EncodingCase{"DeclaresUtf8WithoutDash", "<?xml version='1.0' encoding='utf8'?><VAVID/>", true, true},
        EncodingCase{"EncodingWithoutEquals", "<?xml version='1.0' encoding ?><VAVID/>xxxx", true, true},
        EncodingCase{"EncodingKeywordInOtherCase", "<?xml version='1.0' ENCODING='latin1'?><VAVID/>", true,
                     true}),
    [](const testing::TestParamInfo<EncodingCase>& info) { return std::string(info.param.label); });

struct Utf16Case {
  const char* label;
  bool bigEndian;
  bool byteOrderMark;
};

class Utf16Document : public XmlFileReading, public testing::WithParamInterface<Utf16Case> {};

TEST_P(Utf16Document, IsConvertedWithItsLastCharacter) {
  const std::string data = utf16(u"<VAVID><a>caf\u00e9 \u20ac</a></VAVID>", GetParam().bigEndian,
                                 GetParam().byteOrderMark);
  XmlParseResult result;
  // The parser converts the UTF-16 input itself, and the text comes back as UTF-8 for every byte
  // order and mark combination.
  const XmlNodeRef root = parseXmlData(bytesOf(data), data.size(), "VAVID", &result);
  // Losing the last character would leave the root's end tag open.
  ASSERT_EQ(result.code, 0) << xmlErrorText(result.code);
  EXPECT_STREQ(root.child("a").text(0), "caf\xC3\xA9 \xE2\x82\xAC");
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, Utf16Document,
                         testing::Values(Utf16Case{"LittleEndianWithMark", false, true},
                                         Utf16Case{"BigEndianWithMark", true, true},
                                         Utf16Case{"LittleEndianWithoutMark", false, false},
                                         Utf16Case{"BigEndianWithoutMark", true, false}),
                         [](const testing::TestParamInfo<Utf16Case>& info) { return std::string(info.param.label); });

struct SameDocumentCase {
  const char* label;
  std::u16string document;
  std::string asUtf8;  // the same document in UTF-8
  bool utf8Stepping;   // the option the encoding guess sets; a 16-bit file gets false
};

// One literal, in UTF-16 and in UTF-8 as the compiler encodes it.
#define DOCUMENT(text) u"" text, text

class Utf16ReadsLikeUtf8 : public XmlFileReading, public testing::WithParamInterface<SameDocumentCase> {};

// A 16-bit file reads exactly as the same document in UTF-8: the same texts, every
// character kept, and an error at the same line and column.
TEST_P(Utf16ReadsLikeUtf8, SameTreeSameError) {
  const SameDocumentCase& c = GetParam();
  setXmlParserOptions(true, true, true);
  XmlParseResult expected;
  // The reference is parsed with all options on. Each UTF-16 run then sets the second option from
  // the case: false, as the encoding guess gives a 16-bit file, or true for AstralSteppedAsUtf8.
  const XmlNodeRef reference = parseXmlData(bytesOf(c.asUtf8), c.asUtf8.size(), "VAVID", &expected);

  for (bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
    setXmlParserOptions(true, c.utf8Stepping, true);
    const std::string data = utf16(c.document, bigEndian, true);
    XmlParseResult result;
    const XmlNodeRef root = parseXmlData(bytesOf(data), data.size(), "VAVID", &result);
    EXPECT_EQ(result.code, expected.code);
    EXPECT_EQ(result.line, expected.line);
    EXPECT_EQ(result.column, expected.column);
    // When the reference fails, the UTF-16 parse must fail too; when it succeeds, the a element's
    // text must match byte for byte.
    ASSERT_EQ(root.isEmpty(), reference.isEmpty());
    if (root.isEmpty()) continue;
    ASSERT_NE(root.child("a").text(0), nullptr);
    EXPECT_STREQ(root.child("a").text(0), reference.child("a").text(0));
  }
}

// The last case puts a mismatched end tag after a line break and after characters beyond the Basic
// plane, so line and column must be counted the same way in both encodings.
INSTANTIATE_TEST_SUITE_P(
    Documents, Utf16ReadsLikeUtf8,
    testing::Values(
        SameDocumentCase{"LatinAsGuessed", DOCUMENT("<VAVID><a>Gel\u00e4nde/caf\u00e9 \u20ac \u0100</a></VAVID>"), false},
        SameDocumentCase{"CjkAsGuessed", DOCUMENT("<VAVID><a>\u65e5\u672c/\u5730\u5f62.osgb</a></VAVID>"), false},
        SameDocumentCase{"AstralAsGuessed", DOCUMENT("<VAVID><a>\U0001D11E-\U0001F600.ive</a></VAVID>"), false},
        SameDocumentCase{"AstralSteppedAsUtf8", DOCUMENT("<VAVID><a>\U0001D11E-\U0001F600.ive</a></VAVID>"), true},
        SameDocumentCase{"ErrorAfterWideCharacters", DOCUMENT("<VAVID>\n<a>\u65e5\U0001F600</b></VAVID>"), false}),
    [](const testing::TestParamInfo<SameDocumentCase>& info) { return std::string(info.param.label); });

#undef DOCUMENT

TEST_F(XmlFileReading, Utf16WithOddLastByteDropsThatByte) {
  // A stray byte after complete units is dropped rather than failing the parse or appearing in the
  // text.
  const std::string data = utf16(u"<VAVID>x</VAVID>", false, true) + "\x41";
  XmlParseResult result;
  const XmlNodeRef root = parseXmlData(bytesOf(data), data.size(), "VAVID", &result);
  EXPECT_EQ(result.code, 0);
  EXPECT_STREQ(root.text(0), "x");
}

TEST_F(XmlFileReading, Utf8ByteOrderMarkIsSkipped) {
  const std::string data = "\xEF\xBB\xBF<VAVID>x</VAVID>";
  XmlParseResult result;
  const XmlNodeRef root = parseXmlData(bytesOf(data), data.size(), "", &result);
  EXPECT_EQ(result.code, 0);
  // Nothing but the root is left at the top, so it is returned without a root name.
  EXPECT_STREQ(root.name(), "VAVID");
}

TEST_F(XmlFileReading, WithoutDetectionTheMarksAreText) {
  // With the first option off, the UTF-8 mark is not skipped. The top node is unnamed and holds
  // the mark's bytes as its text, so the root is not returned by itself.
  setXmlParserOptions(false, true, true);
  const std::string data = "\xEF\xBB\xBF<VAVID>x</VAVID>";
  const XmlNodeRef top = parseXmlData(bytesOf(data), data.size(), "", nullptr);
  EXPECT_EQ(top.name(), nullptr);
  EXPECT_STREQ(top.text(0), "\xEF\xBB\xBF");
}

TEST_F(XmlFileReading, NoDataIsCodeTwo) {
  XmlParseResult result{0, 9, 9};
  EXPECT_TRUE(parseXmlData(bytesOf(""), 0, "VAVID", &result).isEmpty());
  EXPECT_EQ(result.code, 2);
  EXPECT_EQ(result.line, 0);
  EXPECT_EQ(result.column, 0);
}

TEST_F(XmlFileReading, FilesAreReadWhole) {
  const testing_support::ScratchDirectory dir;
  std::string big = "<VAVID>";
  // Five thousand entries make a file of many thousand bytes. child(4999) shows the last entry
  // arrived complete, so the file was not cut short.
  for (int i = 0; i < 5000; ++i) big += "<modelpath><path>dir" + std::to_string(i) + "</path></modelpath>\n";
  big += "</VAVID>";
  XmlParseResult result;
  const XmlNodeRef root = parseXmlFile(dir.write("big.xml", big), "VAVID", &result);
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(root.childCount("modelpath"), 5000);
  EXPECT_STREQ(root.child(4999).child("path").text(0), "dir4999");

  // An empty file gives the same code as empty data. A missing path and a directory path both give
  // code 12 with an empty node.
  EXPECT_TRUE(parseXmlFile(dir.write("empty.xml", ""), "VAVID", &result).isEmpty());
  EXPECT_EQ(result.code, 2);
  EXPECT_TRUE(parseXmlFile((dir.path() / "missing.xml").string(), "VAVID", &result).isEmpty());
  EXPECT_EQ(result.code, 12);
  EXPECT_TRUE(parseXmlFile(dir.path().string(), "VAVID", &result).isEmpty());
  EXPECT_EQ(result.code, 12);
}

}  // namespace
