/*
 * Turns numeric parse result codes into fixed texts and builds the multi-line message reported for
 * a failed document read. xmlErrorText indexes the table directly by code, so the table's order
 * has to follow the codes' values, and the message's second line comes from that lookup.
 */
#include "config/xmlparser.h"

namespace {

constexpr const char* kErrorTexts[] = {
    "No error",
    "Warning: Unmatched end tag",
    "Error: No XML data",
    "Error: First token not start tag",
    "Error: Missing start tag name",
    "Error: Missing end tag name",
    "Error: Unmatched quote",
    "Error: Unmatched end tag",
    "Error: Unmatched clear tag end",
    "Error: Unexpected token found",
    "Error: Invalid tag found",
    "Error: No elements found",
    "Error: File not found",
    "Error: First Tag not found",
    "Error: Unknown character entity",
    "Error: unable to convert between UNICODE and MultiByte chars",
    "Error: unable to open file for writing",
    "Error: cannot write into file",
    "Warning: Base64-string length is not a multiple of 4",
    "Error: Base64-string contains an illegal character",
    "Warning: Base64-string is truncated",
    "Error: Base64 decode output buffer is too small",
};

}  // namespace

// Any code outside the table, negative or too large, yields "Unknown" instead of a read past the
// array.
const char* xmlErrorText(int code) noexcept {
  constexpr int count = static_cast<int>(sizeof kErrorTexts / sizeof kErrorTexts[0]);
  return code >= 0 && code < count ? kErrorTexts[code] : "Unknown";
}

std::string composeXmlParsingErrorMessage(const std::string& fileName, const char* rootTag,
                                          const XmlParseResult& result) {
  // Built as a string, so neither a long file name nor a long root tag can cut the
  // message short or overrun a buffer.
  std::string message = "XML Parsing error inside file '" + fileName + "'.\n" + xmlErrorText(result.code) +
                         "\nAt line " + std::to_string(result.line) + ", column " +
                         std::to_string(result.column) + ".\n";
  // Only a missing root element names the expected tag; a null rootTag prints as empty quotes.
  if (result.code == kXmlFirstTagNotFound) {
    message += "First Tag should be '";
    message += rootTag != nullptr ? rootTag : "";
    message += "'.\n";
  }
  return message;
}
