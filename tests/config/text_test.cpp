/*
 * Tests the text helpers the config reader builds on: UTF-16 detection and conversion,
 * case-insensitive comparison that folds ASCII only, and number reading and formatting that follow
 * the C locale whatever the process locale is. UTF-16 samples are built from char16_t strings by
 * utf16, which writes each unit as two bytes in the chosen order, so cases are written as text
 * rather than raw bytes. Table-driven suites name each generated test after its label.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <limits>
#include <string>

#include "platform/text/caseinsensitive.h"
#include "platform/text/cnumber.h"
#include "platform/text/utf16detect.h"
#include "platform/text/wideconvert.h"

namespace {

using platform::text::Utf16ByteOrder;

// Views the string's bytes as unsigned, the pointer type the helpers take. The string must outlive
// the returned pointer.
const unsigned char* bytesOf(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// No byte order mark is written. Surrogate pairs pass through as two units, because u"" literals
// already store them that way.
std::string utf16(const std::u16string& text, bool bigEndian) {
  std::string out;
  for (char16_t unit : text) {
    const char low = static_cast<char>(unit & 0xFF);
    const char high = static_cast<char>(unit >> 8);
    out += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return out;
}

struct DetectCase {
  const char* label;
  std::string bytes;
  Utf16ByteOrder expected;
};

class Utf16Detection : public testing::TestWithParam<DetectCase> {};

TEST_P(Utf16Detection, JudgesTheBytes) {
  EXPECT_EQ(platform::text::detectUtf16Text(bytesOf(GetParam().bytes), GetParam().bytes.size()),
            GetParam().expected);
}

// A mark decides the order by itself, even with an odd length. Without a mark, text is detected in
// either order, including text where most units are not ASCII. A zero unit is accepted only at the
// very end. Odd length, a lone surrogate and a zero unit inside all give None. A sample whose 18
// bytes end just after a high surrogate is still accepted.
INSTANTIATE_TEST_SUITE_P(
    Texts, Utf16Detection,
    testing::Values(
        DetectCase{"LittleEndianMark", "\xFF\xFE<\0a\0", Utf16ByteOrder::LittleEndian},
        DetectCase{"BigEndianMark", std::string("\xFE\xFF\0<", 4), Utf16ByteOrder::BigEndian},
        DetectCase{"LittleEndianMarkOddLength", "\xFF\xFE<\0a", Utf16ByteOrder::LittleEndian},
        DetectCase{"LittleEndianWithoutMark", utf16(u"<VAVID>x</VAVID>", false), Utf16ByteOrder::LittleEndian},
        DetectCase{"BigEndianWithoutMark", utf16(u"<VAVID>x</VAVID>", true), Utf16ByteOrder::BigEndian},
        DetectCase{"MostlyCjkWithMarkup", utf16(u"<a>\u65e5\u672c\u8a9e\u306e\u6587</a>", false),
                   Utf16ByteOrder::LittleEndian},
        DetectCase{"TerminatedWithZeroUnit", utf16(std::u16string(u"<a/>") + u'\0', false),
                   Utf16ByteOrder::LittleEndian},
        DetectCase{"EightBitAscii", "<VAVID><a>text</a></VAVID>", Utf16ByteOrder::None},
        DetectCase{"EightBitUtf8", "<a>caf\xC3\xA9 \xE2\x82\xAC</a>", Utf16ByteOrder::None},
        DetectCase{"EightBitWithTrailingZero", std::string("<VAVID>text</VAVID>\n\0", 21), Utf16ByteOrder::None},
        DetectCase{"OddLengthWithoutMark", std::string("<\0a\0b", 5), Utf16ByteOrder::None},
        DetectCase{"LoneSurrogate", utf16(u"<a>", false) + std::string("\x00\xD8", 2) + utf16(u"</a>", false),
                   Utf16ByteOrder::None},
        DetectCase{"SampleCutInsideSurrogatePair", utf16(u"<a>x</a>\U0001F600", false).substr(0, 18),
                   Utf16ByteOrder::LittleEndian},
        DetectCase{"ZeroUnitInside", utf16(std::u16string(u"<a>") + u'\0' + u"</a>", false), Utf16ByteOrder::None},
        DetectCase{"OneByte", "<", Utf16ByteOrder::None}, DetectCase{"Nothing", "", Utf16ByteOrder::None}),
    [](const testing::TestParamInfo<DetectCase>& info) { return std::string(info.param.label); });

// Counts are given in 16-bit units, not bytes. A surrogate pair becomes a single UTF-8 character.
TEST(WideConversion, ToUtf8KeepsEveryCharacter) {
  const std::string data = utf16(u"a\u00e9\u20ac\U0001F600z", false);
  EXPECT_EQ(platform::text::convertUtf16ToUtf8(bytesOf(data), data.size() / 2, Utf16ByteOrder::LittleEndian),
            "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z");
  const std::string big = utf16(u"\u00e9\u65e5", true);
  EXPECT_EQ(platform::text::convertUtf16ToUtf8(bytesOf(big), 2, Utf16ByteOrder::BigEndian), "\xC3\xA9\xE6\x97\xA5");
}

TEST(WideConversion, LoneSurrogatesAreReplaced) {
  // A lone high surrogate and a lone low surrogate each become the same replacement sequence, and
  // the x between them is kept. The count 3 covers all three units.
  const std::string data = std::string("\x3D\xD8", 2) + utf16(u"x", false) + std::string("\x00\xDC", 2);
  EXPECT_EQ(platform::text::convertUtf16ToUtf8(bytesOf(data), 3, Utf16ByteOrder::LittleEndian),
            "\xEF\xBF\xBDx\xEF\xBF\xBD");
}

// Only ASCII letters fold: accented letters in different case stay unequal. '[' and '{' differ by
// the same bit as letter case, yet are not equal.
TEST(CaseInsensitive, FoldsAsciiLettersOnly) {
  using platform::text::equalsIgnoringCase;
  EXPECT_TRUE(equalsIgnoringCase("VAVID", "vavid"));
  EXPECT_TRUE(equalsIgnoringCase("multicast_Address", "MULTICAST_address"));
  EXPECT_FALSE(equalsIgnoringCase("vavid", "vavids"));
  EXPECT_FALSE(equalsIgnoringCase("\xC3\xA9", "\xC3\x89"));
  EXPECT_FALSE(equalsIgnoringCase("[", "{"));
}

// A text shorter than the prefix gives false rather than being read past its end, and an empty
// prefix matches an empty text.
TEST(CaseInsensitive, PrefixTestStopsAtTheEndOfTheText) {
  using platform::text::startsWithIgnoringCase;
  EXPECT_TRUE(startsWithIgnoringCase("<!doctype html>", "<!DOCTYPE"));
  EXPECT_FALSE(startsWithIgnoringCase("<!DOC", "<!DOCTYPE"));
  EXPECT_TRUE(startsWithIgnoringCase("", ""));
}

TEST(CLocaleNumber, ReadsLikeAtofInTheCLocale) {
  using platform::text::atofC;
  // Leading whitespace is skipped and reading stops at the first character that cannot continue
  // the number; text without a number gives 0.
  EXPECT_EQ(atofC(" \t12.5km"), 12.5);
  EXPECT_EQ(atofC("-2"), -2.0);
  EXPECT_EQ(atofC("east"), 0.0);
  EXPECT_EQ(atofC(""), 0.0);
  EXPECT_EQ(atofC("1e3"), 1000.0);
}

TEST(CLocaleNumber, FormatsLikePrintfInTheCLocale) {
  // Covers signed zero, a value just below a whole number, tiny values that round at six decimals,
  // huge values, and infinities and NaNs of both signs.
  const double values[] = {12.25,
                           -3.5,
                           0.0,
                           -0.0,
                           89.99999997945034,
                           0.0000005,
                           2.5e-7,
                           1e20,
                           -1.7976931348623157e308,
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN(),
                           -std::numeric_limits<double>::quiet_NaN()};
  // snprintf serves as the reference only in the C locale, so the test stops if the process runs
  // in another one.
  ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  for (const double value : values) {
    char expected[400];
    std::snprintf(expected, sizeof expected, "%f", value);
    EXPECT_EQ(platform::text::formatFixedC(value), expected);
  }
  // Pins one result independently of snprintf: six digits after the point.
  EXPECT_EQ(platform::text::formatFixedC(12.25), "12.250000");
}

// Command-line values: the whole text, one number, or refused.
TEST(CLocaleNumber, ParsesWholeCommandLineValuesOnly) {
  struct Case {
    const char* text;
    bool number;  // parseNumberC accepts it
    double value;
    bool integer;  // parseIntegerC accepts it
  };
  // Accepted texts are an entire decimal number with at most one leading sign. Surrounding spaces,
  // trailing letters, inf, nan, an overflowing exponent, a comma and hex are refused. Integers
  // reject fractions and exponents, and a 20-digit value is accepted as a number but not as an
  // integer.
  const Case cases[] = {
      {"12.5", true, 12.5, false},   {"-3", true, -3.0, true},     {"+7", true, 7.0, true},
      {"1e3", true, 1000.0, false},  {"0", true, 0.0, true},       {"", false, 0, false},
      {"12.5km", false, 0, false},   {" 4", false, 0, false},      {"4 ", false, 0, false},
      {"inf", false, 0, false},      {"nan", false, 0, false},     {"1e999", false, 0, false},
      {"+-1", false, 0, false},      {"++1", false, 0, false},     {"+", false, 0, false},
      {"1,5", false, 0, false},      {"0x10", false, 0, false},    {"99999999999999999999", true, 1e20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "'");
    // The -42 sentinel shows that a refused text leaves the output unchanged.
    double number = -42.0;
    EXPECT_EQ(platform::text::parseNumberC(c.text, number), c.number);
    EXPECT_EQ(number, c.number ? c.value : -42.0);
    long long integer = -42;
    EXPECT_EQ(platform::text::parseIntegerC(c.text, integer), c.integer);
    if (c.integer) {
      EXPECT_EQ(static_cast<double>(integer), c.value);
    }
  }
}

TEST(CLocaleNumber, IgnoresTheProcessLocale) {
  // Keeps the current locale to restore it later, then switches to the first listed locale that is
  // installed.
  const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
  bool switched = false;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "C.UTF-8"}) {
    if (std::setlocale(LC_NUMERIC, name) != nullptr) {
      switched = true;
      break;
    }
  }
  // Read while the other locale is active. The old locale is restored before any skip or
  // assertion, so later tests are unaffected.
  const double value = platform::text::atofC("1.5");
  std::setlocale(LC_NUMERIC, previous.c_str());
  if (!switched) GTEST_SKIP() << "no other locale installed";
  EXPECT_EQ(value, 1.5);
}

}  // namespace
