/*
 * Checks the XML reader through parseXmlText. A table of documents pins the result code together
 * with its line and column. Other tests cover declarations, attribute forms, text trimming and
 * entity decoding, verbatim sections, the nesting limit, reads at the very end of the text, and
 * the error texts and messages. Reader options are set by a free function and hold across calls,
 * so the XmlReader fixture sets the start-up options around each test. As the tests show, the
 * second option makes a multi-byte character count as one column, and the third trims text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "config/xmlparser.h"

namespace {

// Every test starts from the options the program starts with.
class XmlReader : public testing::Test {
 protected:
  void SetUp() override { setXmlParserOptions(true, true, true); }
  // Options changed inside a test would otherwise carry over to later tests, including those
  // outside this fixture.
  void TearDown() override { setXmlParserOptions(true, true, true); }
};

// The text in a heap block of exactly its size, so that AddressSanitizer catches any
// read past the terminating zero.
std::unique_ptr<char[]> exactCopy(const std::string& text) {
  // The block is one byte longer than the string for the terminator, which the memcpy copies along
  // with the text.
  auto copy = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(copy.get(), text.c_str(), text.size() + 1);
  return copy;
}

// One row of the outcome table: label names the test instance, code is the expected result code,
// and line and column give the expected position, both 0 where the code carries none, as for 13
// and for success.
struct OutcomeCase {
  const char* label;
  std::string text;
  int code;
  int line;
  int column;
};

class ParseOutcome : public XmlReader, public testing::WithParamInterface<OutcomeCase> {};

TEST_P(ParseOutcome, CodeLineAndColumn) {
  const OutcomeCase& c = GetParam();
  XmlParseResult result;
  const auto text = exactCopy(c.text);
  const XmlNodeRef root = parseXmlText(text.get(), "VAVID", &result);
  EXPECT_EQ(result.code, c.code) << xmlErrorText(result.code);
  EXPECT_EQ(result.line, c.line);
  EXPECT_EQ(result.column, c.column);
  // Errors give no tree; success and the unmatched-end-tag warning give the root.
  if (c.code == 0 || c.code == 1) {
    ASSERT_FALSE(root.isEmpty());
    // Compared without case, since a lower-case root also matches the asked VAVID.
    EXPECT_STRCASEEQ(root.name(), "VAVID");
  } else {
    EXPECT_TRUE(root.isEmpty());
  }
}

// Columns count from 1 and point just past the last character read, and only a line feed starts a
// new line. ChildClosedByRootEndTag is 18 characters long, so its column is 19;
// LinesCountLineFeeds ends its fourth line with the 8 characters of </VAVID>, so column 9. In
// MultiByteCharacterIsOneColumn, <VAVID> takes 7 columns, the two-byte character 1 and </x> 4, so
// the column is 13. The asked root is found at the top, as a child of the only top element, or
// inside declarations, but not two elements down.
INSTANTIATE_TEST_SUITE_P(
    Documents, ParseOutcome,
    testing::Values(
        OutcomeCase{"DeclarationBeforeRoot", "<?xml version=\"1.0\"?>\n<VAVID><a>x</a></VAVID>", 0, 0, 0},
        OutcomeCase{"CommentAndDoctypeBeforeRoot",
                    "<!-- made by hand -->\n<!DOCTYPE VAVID [<!ELEMENT VAVID ANY>]>\n<VAVID/>", 0, 0, 0},
        OutcomeCase{"TextBeforeRoot", "stray words <VAVID></VAVID>", 0, 0, 0},
        OutcomeCase{"RootInLowerCase", "<vavid><a/></vavid>", 0, 0, 0},
        OutcomeCase{"EndTagInOtherCase", "<VAVID><a>x</A></vavid>", 0, 0, 0},
        OutcomeCase{"ChildClosedByRootEndTag", "<VAVID><a></VAVID>", 1, 1, 19},
        OutcomeCase{"InputEndsInsideRoot", "<VAVID>\n<a/>\n", 1, 3, 1},
        OutcomeCase{"InputEndsInsideStartTag", "<VAVID><a b=\"c\"", 1, 1, 16},
        OutcomeCase{"RootClosedByOtherName", "<VAVID></other>", 7, 1, 16},
        OutcomeCase{"LessThanWithoutName", "<VAVID><></VAVID>", 4, 1, 10},
        OutcomeCase{"DeclarationWithoutName", "<VAVID><?></VAVID>", 4, 1, 11},
        OutcomeCase{"EndTagWithoutName", "<VAVID></>", 5, 1, 11},
        OutcomeCase{"EndTagNotClosed", "<VAVID></VAVID", 5, 1, 15},
        OutcomeCase{"CommentNeverClosed", "<VAVID>\n<!-- left open</VAVID>", 8, 2, 5},
        OutcomeCase{"PreOpenedAndClosedInLowerCase", "<VAVID><pre>x</pre></VAVID>", 8, 1, 13},
        OutcomeCase{"QuotedTextForAttributeName", "<VAVID \"quoted\">", 9, 1, 16},
        OutcomeCase{"EqualsWithoutAttributeName", "<VAVID =x>", 9, 1, 9},
        OutcomeCase{"OnlyOtherElement", "<other><VAVIDS/></other>", 13, 0, 0},
        OutcomeCase{"RootAmongChildrenOfOnlyElement", "<other><VAVID/></other>", 0, 0, 0},
        OutcomeCase{"RootTwoLevelsDown", "<other><x><VAVID/></x></other>", 13, 0, 0},
        OutcomeCase{"RootInsideNestedDeclarations", "<?a?><?b?><x/><VAVID/>", 0, 0, 0},
        OutcomeCase{"EmptyText", "", 13, 0, 0},
        OutcomeCase{"UnknownEntity", "<VAVID>&bogus;</VAVID>", 14, 1, 17},
        OutcomeCase{"LoneAmpersand", "<VAVID>fish & chips</VAVID>", 14, 1, 22},
        OutcomeCase{"ReferenceWithoutSemicolon", "<VAVID>&#65</VAVID>", 14, 1, 14},
        OutcomeCase{"ReferenceWithNonDigit", "<VAVID>&#6A;</VAVID>", 14, 1, 15},
        OutcomeCase{"BadEntityInAttribute", "<VAVID a=\"&nope;\"/>", 14, 1, 18},
        OutcomeCase{"LinesCountLineFeeds", "<VAVID>\r\n\r\n  <a>\r\n</VAVID>", 1, 4, 9},
        OutcomeCase{"MultiByteCharacterIsOneColumn", "<VAVID>\xC3\xA9</x>", 7, 1, 13}),
    [](const testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.label); });

// With the second option off each byte is a column: the two bytes take columns 8 and 9, so the
// same error moves from 13 to 14.
TEST_F(XmlReader, OneBytePerCharacterCountsEveryByteAsAColumn) {
  setXmlParserOptions(true, false, true);
  XmlParseResult result;
  parseXmlText("<VAVID>\xC3\xA9</x>", "VAVID", &result);
  EXPECT_EQ(result.code, 7);
  EXPECT_EQ(result.column, 14);
}

// A null text gives code 11 and an empty node, and the line and column prefilled with 5 are reset
// to 0.
TEST_F(XmlReader, AbsentTextIsCodeEleven) {
  XmlParseResult result{5, 5, 5};
  EXPECT_TRUE(parseXmlText(nullptr, "VAVID", &result).isEmpty());
  EXPECT_EQ(result.code, 11);
  EXPECT_EQ(result.line, 0);
  EXPECT_EQ(result.column, 0);
}

TEST_F(XmlReader, DeclarationEnclosesTheRootAndKeepsItsAttributes) {
  XmlParseResult result;
  // The unquoted value yes is read as an attribute value just as the quoted 1.0 is.
  const XmlNodeRef top = parseXmlText("<?xml version=\"1.0\" standalone=yes?>\n<VAVID/>", nullptr, &result);
  ASSERT_EQ(result.code, 0);
  // Everything after a declaration is its content, so the declaration is the only
  // top-level node and is returned itself when no root is asked for.
  ASSERT_TRUE(top.isDeclaration());
  EXPECT_STREQ(top.name(), "xml");
  ASSERT_EQ(top.attributeCount(), 2);
  EXPECT_STREQ(top.attributeName(0), "version");
  EXPECT_STREQ(top.attributeValue(0), "1.0");
  EXPECT_STREQ(top.attributeName(1), "standalone");
  EXPECT_STREQ(top.attributeValue(1), "yes");
  EXPECT_STREQ(top.child(0).name(), "VAVID");
}

TEST_F(XmlReader, DeclarationWithoutAttributesKeepsQuestionMarkInName) {
  // With no attributes, the question mark of ?> stays in the declaration's name; asking for VAVID
  // still finds the root inside the declaration.
  const XmlNodeRef top = parseXmlText("<?xml?><VAVID/>");
  EXPECT_STREQ(top.name(), "xml?");
  EXPECT_EQ(top.attributeCount(), 0);
  EXPECT_STREQ(parseXmlText("<?xml?><VAVID/>", "VAVID").name(), "VAVID");
}

TEST_F(XmlReader, AttributesBareQuotedAndUnquoted) {
  // flag has no = and so no value, the quoted d value is entity-decoded, and e's unquoted value
  // stops at >, which leaves g as the text.
  const XmlNodeRef node = parseXmlText("<a flag b=plain/ c='one two' d=\"x&lt;y\" e=f>g</a>");
  ASSERT_EQ(node.attributeCount(), 5);
  EXPECT_STREQ(node.attributeName(0), "flag");
  EXPECT_EQ(node.attributeValue(0), nullptr);
  // An unquoted value ends at whitespace, '>', '<', '=' or a short close; a lone '/'
  // is part of it.
  EXPECT_STREQ(node.attributeValue(1), "plain/");
  EXPECT_STREQ(node.attributeValue(2), "one two");
  EXPECT_STREQ(node.attributeValue(3), "x<y");
  EXPECT_STREQ(node.attributeValue(4), "f");
  EXPECT_STREQ(node.text(0), "g");
}

TEST_F(XmlReader, UnclosedQuoteIsReadAsPlainText) {
  XmlParseResult result;
  // The quote is never closed before >, so the value is read unquoted, keeping its quote
  // character, and no error is raised.
  const XmlNodeRef node = parseXmlText("<a b=\"x>text</a>", nullptr, &result);
  EXPECT_EQ(result.code, 0);
  EXPECT_STREQ(node.attributeValue(0), "\"x");
  EXPECT_STREQ(node.text(0), "text");
}

// One row: the document, whose root a is asked for, and the texts expected in order.
struct TextCase {
  const char* label;
  const char* document;
  std::vector<std::string> texts;
};

class ElementTexts : public XmlReader, public testing::WithParamInterface<TextCase> {};

TEST_P(ElementTexts, AreTrimmedAndDecoded) {
  XmlParseResult result;
  const XmlNodeRef node = parseXmlText(GetParam().document, "a", &result);
  ASSERT_EQ(result.code, 0) << xmlErrorText(result.code);
  // Comparing the counts first keeps the loop from indexing past the expected list.
  ASSERT_EQ(node.textCount(), static_cast<int>(GetParam().texts.size()));
  for (int i = 0; i < node.textCount(); ++i) EXPECT_EQ(node.text(i), GetParam().texts[static_cast<size_t>(i)]);
}

// Comments, CDATA and child elements cut text into pieces. Each piece is trimmed and dropped if it
// is all whitespace, entities match in any case, and text after the root end tag belongs to no
// node.
INSTANTIATE_TEST_SUITE_P(
    Documents, ElementTexts,
    testing::Values(TextCase{"SurroundingWhitespaceTrimmed", "<a> \t one  two \r\n</a>", {"one  two"}},
                    TextCase{"WhitespaceOnlyDropped", "<a> \n\t </a>", {}},
                    TextCase{"CommentSplitsText", "<a> first <!-- note --> second </a>", {"first", "second"}},
                    TextCase{"CdataSplitsText", "<a>x<![CDATA[<b>&amp;]]>y</a>", {"x", "y"}},
                    TextCase{"TextAroundChild", "<a>x<b/>y</a>", {"x", "y"}},
                    TextCase{"NumericReferences", "<a>&#65;&#x41;&#X61;&#321;</a>", {"AAaA"}},
                    TextCase{"EntitiesInAnyCase", "<a>&amp;&LT;&Gt;&quot;&APOS;</a>", {"&<>\"'"}},
                    TextCase{"QuotesAndEqualsInText", "<a>say \"hi\" = 'yes'</a>", {"say \"hi\" = 'yes'"}},
                    TextCase{"TextAfterRootNotCollected", "<a>x</a> trailing", {"x"}}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.label); });

TEST_F(XmlReader, KeepsWhitespaceWhenAsked) {
  // The third option off keeps whitespace at both ends of a text.
  setXmlParserOptions(true, true, false);
  const XmlNodeRef node = parseXmlText("<a> x </a>", "a");
  EXPECT_STREQ(node.text(0), " x ");
}

// Comments, CDATA, PRE and Script in any case, and DOCTYPE are kept as clear sections in document
// order, with their content neither decoded nor parsed. The <d> inside CDATA makes no child, and
// &x; raises no entity error. The open marker comes back as <![CDATA[ even though the document
// writes cdata in lower case.
TEST_F(XmlReader, VerbatimSectionsKeepTheirContentUndecoded) {
  XmlParseResult result;
  const XmlNodeRef node = parseXmlText(
      "<a><!--c &x;--><![cdata[<d>]]><PRE>p</PRE><Script>if (a<b) f();</Script>"
      "<!DOCTYPE a [<!ENTITY e \"v\">]></a>",
      "a", &result);
  ASSERT_EQ(result.code, 0);
  ASSERT_EQ(node.clearCount(), 5);
  EXPECT_STREQ(node.clearContent(0), "c &x;");
  EXPECT_STREQ(node.clearOpenMarker(0), "<!--");
  EXPECT_STREQ(node.clearContent(1), "<d>");
  EXPECT_STREQ(node.clearOpenMarker(1), "<![CDATA[");
  EXPECT_STREQ(node.clearContent(2), "p");
  EXPECT_STREQ(node.clearContent(3), "if (a<b) f();");
  // The DOCTYPE content starts right after the keyword, so its leading space stays.
  EXPECT_STREQ(node.clearContent(4), " a [<!ENTITY e \"v\">]");
  EXPECT_EQ(node.childCount(), 0);
}

TEST_F(XmlReader, NestedElementClosedByOuterEndTagStillGivesTheTree) {
  XmlParseResult result;
  // The root end tag closes a and b as well, giving warning 1, yet the whole tree is kept.
  const XmlNodeRef root = parseXmlText("<VAVID><a><b>t</VAVID>", "VAVID", &result);
  EXPECT_EQ(result.code, 1);
  EXPECT_STREQ(root.child("a").child("b").text(0), "t");
}

TEST_F(XmlReader, LaterErrorReplacesWarning) {
  XmlParseResult result;
  // </VAVID> closing a gives warning 1, then the bad entity in b replaces it with 14.
  parseXmlText("<VAVID><a></VAVID><b>&bad;</b>", "VAVID", &result);
  EXPECT_EQ(result.code, 14);
}

// A lead byte of a multi-byte character as the very last byte must never make the
// reader step over the terminating zero, wherever the character stands.
TEST_F(XmlReader, LeadByteAtEndOfTextIsNotReadPast) {
  // Each string is a multi-byte character cut short before its last byte.
  const std::string leads[] = {"\xC3", "\xE2\x82", "\xF0\x9F\x98", "\xF4"};
  // The prefixes put the cut character into each state of the reader: plain text, quoted and
  // unquoted attribute values, comments, DOCTYPE, after an entity, end tags and declarations.
  const std::string prefixes[] = {"",
                                  "<VAVID>",
                                  "<VAVID>text",
                                  "<VAVID a=\"",
                                  "<VAVID a=",
                                  "<VAVID><!--",
                                  "<VAVID><!DOCTYPE x",
                                  "<VAVID>&amp;",
                                  "<VAVID>\n</",
                                  "<?xml v='"};
  // Both settings of the second option are tried, since they count such bytes differently.
  for (const bool utf8 : {true, false}) {
    setXmlParserOptions(true, utf8, true);
    for (const auto& prefix : prefixes) {
      for (const auto& lead : leads) {
        const auto text = exactCopy(prefix + lead);
        XmlParseResult result;
        parseXmlText(text.get(), "VAVID", &result);
        // No prefix completes the root, so every case must end in a warning or an error, never 0.
        EXPECT_NE(result.code, 0) << prefix << lead;
        EXPECT_GE(result.line, 0);
      }
    }
  }
}

TEST_F(XmlReader, CutCharacterEndsTheTextItStandsIn) {
  const auto text = exactCopy("<VAVID>ab\xE2\x82");
  XmlParseResult result;
  const XmlNodeRef root = parseXmlText(text.get(), "VAVID", &result);
  // The document ends inside the root: warning 1 at the end, counted as one character.
  EXPECT_EQ(result.code, 1);
  // <VAVID> takes columns 1 to 7 and a and b take 8 and 9; the two cut bytes count as one
  // character at 10, so the end stands at column 11.
  EXPECT_EQ(result.column, 11);
}

// Nests depth elements of the given name around the text deep, all on one line.
std::string nested(int depth, const char* name) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += std::string("<") + name + ">";
  text += "deep";
  for (int i = 0; i < depth; ++i) text += std::string("</") + name + ">";
  return text;
}

TEST_F(XmlReader, NestingUpToTheLimitIsRead) {
  XmlParseResult result;
  const XmlNodeRef root = parseXmlText(nested(kXmlMaxNestingDepth, "e").c_str(), "e", &result);
  EXPECT_EQ(result.code, 0);
  XmlNodeRef node = root;
  // The root is level 1, so depth minus 1 steps reach the innermost element, which holds the text.
  for (int i = 1; i < kXmlMaxNestingDepth; ++i) node = node.child(0);
  EXPECT_STREQ(node.text(0), "deep");
}

TEST_F(XmlReader, NestingBeyondTheLimitStopsWithUnexpectedToken) {
  XmlParseResult result;
  EXPECT_TRUE(parseXmlText(nested(kXmlMaxNestingDepth + 1, "e").c_str(), "e", &result).isEmpty());
  EXPECT_EQ(result.code, 9);
  // The position is just after the name of the start tag one level too deep.
  EXPECT_EQ(result.line, 1);
  // Each <e> is 3 columns. The tags before the one too deep take 3 times the limit, and its <e
  // adds 2, so the column just after is 3 times the limit plus 3.
  EXPECT_EQ(result.column, 3 * (kXmlMaxNestingDepth + 1));
}

TEST_F(XmlReader, ManyUnclosedDeclarationsDoNotExhaustTheStack) {
  // Declarations need no end tag: each one holds everything after it.
  std::string text;
  // The expected 9 is the same code the nesting limit gives, reached long before 200000 levels.
  for (int i = 0; i < 200000; ++i) text += "<?d?>";
  XmlParseResult result;
  EXPECT_TRUE(parseXmlText(text.c_str(), "VAVID", &result).isEmpty());
  EXPECT_EQ(result.code, 9);
}

struct ErrorTextCase {
  int code;
  const char* text;
};

TEST(XmlErrorText, EveryCodeHasItsMessage) {
  // Codes 0 to 21 each have their own text; codes past either end get Unknown, as 22 and -1 show.
  const ErrorTextCase cases[] = {
      {0, "No error"},
      {1, "Warning: Unmatched end tag"},
      {2, "Error: No XML data"},
      {3, "Error: First token not start tag"},
      {4, "Error: Missing start tag name"},
      {5, "Error: Missing end tag name"},
      {6, "Error: Unmatched quote"},
      {7, "Error: Unmatched end tag"},
      {8, "Error: Unmatched clear tag end"},
      {9, "Error: Unexpected token found"},
      {10, "Error: Invalid tag found"},
      {11, "Error: No elements found"},
      {12, "Error: File not found"},
      {13, "Error: First Tag not found"},
      {14, "Error: Unknown character entity"},
      {15, "Error: unable to convert between UNICODE and MultiByte chars"},
      {16, "Error: unable to open file for writing"},
      {17, "Error: cannot write into file"},
      {18, "Warning: Base64-string length is not a multiple of 4"},
      {19, "Error: Base64-string contains an illegal character"},
      {20, "Warning: Base64-string is truncated"},
      {21, "Error: Base64 decode output buffer is too small"},
      {22, "Unknown"},
      {-1, "Unknown"},
  };
  for (const auto& c : cases) EXPECT_STREQ(xmlErrorText(c.code), c.text) << c.code;
}

TEST(XmlErrorMessage, NamesFileErrorAndPosition) {
  // The message names the file and gives the code's text and the position, each line ending in a
  // line feed; for 13, a last line names the root tag that was asked for.
  EXPECT_EQ(composeXmlParsingErrorMessage("Lumorraconfig.xml", "VAVID", XmlParseResult{7, 3, 12}),
            "XML Parsing error inside file 'Lumorraconfig.xml'.\nError: Unmatched end tag\nAt line 3, column 12.\n");
  EXPECT_EQ(composeXmlParsingErrorMessage("Lumorraconfig.xml", "VAVID", XmlParseResult{13, 0, 0}),
            "XML Parsing error inside file 'Lumorraconfig.xml'.\nError: First Tag not found\nAt line 0, column "
            "0.\nFirst Tag should be 'VAVID'.\n");
}

TEST(XmlErrorMessage, LongFileNameAndRootTagAreKeptWhole) {
  // Names thousands of characters long must come out whole, not cut at some buffer size.
  const std::string fileName = "/" + std::string(5000, 'd') + "/Lumorraconfig.xml";
  const std::string rootTag(3000, 'R');
  const std::string message = composeXmlParsingErrorMessage(fileName, rootTag.c_str(), XmlParseResult{13, 0, 0});
  EXPECT_EQ(message, "XML Parsing error inside file '" + fileName +
                         "'.\nError: First Tag not found\nAt line 0, column 0.\nFirst Tag should be '" + rootTag +
                         "'.\n");
}

}  // namespace
