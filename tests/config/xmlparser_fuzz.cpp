// libFuzzer entry for the XML reader. The first byte picks the reader options and
// whether the bytes go through the file path (16-bit detection and conversion,
// byte-order marks) or straight to the text parser; the rest is the document.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "config/xmlparser.h"

namespace {

// Touches every value of the tree, so that a node left in a bad state shows up.
void walk(const XmlNodeRef& node, int depth) {
  if (node.isEmpty() || depth > kXmlMaxNestingDepth + 1) return;
  volatile std::size_t sink = 0;
  if (const char* name = node.name()) sink = sink + std::strlen(name);
  for (int i = 0; i < node.textCount(); ++i) sink = sink + std::strlen(node.text(i));
  for (int i = 0; i < node.clearCount(); ++i) sink = sink + std::strlen(node.clearContent(i));
  for (int i = 0; i < node.attributeCount(); ++i) {
    sink = sink + std::strlen(node.attributeName(i));
    if (const char* value = node.attributeValue(i)) sink = sink + std::strlen(value);
  }
  int iterator = 0;
  if (const char* name = node.name()) node.child(name, &iterator);
  for (int i = 0; i < node.childCount(); ++i) walk(node.child(i), depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  ++data;
  --size;

  guessXmlEncoding(data, size, (mode & 8) != 0);
  setXmlParserOptions((mode & 1) != 0, (mode & 2) != 0, (mode & 4) != 0);
  const char* rootTag = (mode & 32) != 0 ? "VAVID" : nullptr;

  XmlParseResult result;
  XmlNodeRef root;
  if ((mode & 16) != 0) {
    root = parseXmlData(data, size, rootTag, &result);
  } else {
    // The text parser takes zero-terminated text; an exact-size copy lets the address
    // sanitizer catch any read past the terminator.
    char* text = new char[size + 1];
    std::memcpy(text, data, size);
    text[size] = '\0';
    root = parseXmlText(text, rootTag, &result);
    delete[] text;
  }
  if (result.code == 0 || result.code == 1) walk(root, 0);
  composeXmlParsingErrorMessage("Lumorraconfig.xml", rootTag, result);
  return 0;
}
