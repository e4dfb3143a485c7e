/*
 * Loads an XML file with the parser's encoding first set from a guess over the file's first 200
 * bytes; the OrExit form shows a message box and ends the process with status 255 on any result
 * other than kXmlNoError.
 */
#include <cstdio>

#include "config/xmlparser.h"
#include "platform/process/exit.h"
#include "platform/ui/messagebox.h"

XmlNodeRef loadXmlFile(const std::string& fileName, const char* rootTag, XmlParseResult* result) {
  if (std::FILE* file = std::fopen(fileName.c_str(), "rb")) {
    unsigned char head[200];
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    const XmlParserOptions options = xmlParserOptions();
    // Only the encoding is replaced; the other two options go back unchanged.
    setXmlParserOptions(options.detect16BitText, guessXmlEncoding(head, got, true), options.dropWhitespace);
  }

  // Reached as well when the file cannot be opened, with the options left as they were.
  return parseXmlFile(fileName, rootTag, result);
}

XmlNodeRef loadXmlFileOrExit(const std::string& fileName, const char* rootTag) {
  XmlParseResult result;
  XmlNodeRef node = loadXmlFile(fileName, rootTag, &result);
  if (result.code != kXmlNoError) {
    // Warnings too: a document the reader had to repair is not used.
    platform::showMessageBox(composeXmlParsingErrorMessage(fileName, rootTag, result), "XML Parsing error");
    platform::exitProcess(255);
  }
  return node;
}
