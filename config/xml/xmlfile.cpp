// Reading documents from files: the 16-bit text conversion, the UTF-8 byte-order mark
// and the guess whether a file is UTF-8.

#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "config/xml/xmlcharacters.h"
#include "config/xml/xmltextparse.h"
#include "config/xmlparser.h"
#include "platform/text/caseinsensitive.h"
#include "platform/text/utf16detect.h"
#include "platform/text/wideconvert.h"

namespace {

bool beginsWithUtf8ByteOrderMark(const unsigned char* data, std::size_t size) {
  return size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF;
}

bool beginsWithUtf16ByteOrderMark(const unsigned char* data, std::size_t size) {
  return size >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF));
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

XmlNodeRef parseXmlData(const unsigned char* data, std::size_t size, const char* rootTag,
                        XmlParseResult* result) {
  if (result != nullptr) result->line = result->column = 0;
  if (data == nullptr || size == 0) {
    if (result != nullptr) result->code = kXmlNoData;
    return emptyXmlNode;
  }

  XmlParserOptions options = xmlParserOptions();
  std::string text;
  std::size_t skip = 0;
  try {
    using platform::text::Utf16ByteOrder;
    const Utf16ByteOrder order =
        options.detect16BitText ? platform::text::detectUtf16Text(data, size) : Utf16ByteOrder::None;
    if (order != Utf16ByteOrder::None) {
      std::size_t units = size / 2;  // an odd last byte is no character
      const unsigned char* first = data;
      if (beginsWithUtf16ByteOrderMark(data, size)) {
        first += 2;
        --units;
      }
      // Into the system's multibyte encoding, UTF-8, whatever the stepping option says:
      // an 8-bit code page would lose every character outside it, and the names read
      // here are file names. The converted text is then stepped as what it is.
      text = platform::text::convertUtf16ToUtf8(first, units, order);
      options.utf8Text = true;
    } else {
      text.assign(reinterpret_cast<const char*>(data), size);
      if (options.detect16BitText && beginsWithUtf8ByteOrderMark(data, size)) skip = 3;
    }
  } catch (const std::bad_alloc&) {
    if (result != nullptr) result->code = kXmlConversionFailed;
    return emptyXmlNode;
  }
  return parseXmlTextWithOptions(text.c_str() + skip, rootTag, result, options);
}

XmlNodeRef parseXmlFile(const std::string& fileName, const char* rootTag, XmlParseResult* result) {
  if (result != nullptr) result->line = result->column = 0;
  FilePtr file(std::fopen(fileName.c_str(), "rb"));
  if (!file) {
    if (result != nullptr) result->code = kXmlFileNotFound;
    return emptyXmlNode;
  }
  std::vector<unsigned char> data;
  unsigned char block[8192];
  for (;;) {
    const std::size_t got = std::fread(block, 1, sizeof block, file.get());
    data.insert(data.end(), block, block + got);
    if (got < sizeof block) break;
  }
  // A name that opens but cannot be read (a directory) is as good as missing.
  if (std::ferror(file.get())) {
    if (result != nullptr) result->code = kXmlFileNotFound;
    return emptyXmlNode;
  }
  file.reset();
  return parseXmlData(data.data(), data.size(), rootTag, result);
}

bool guessXmlEncoding(const unsigned char* bytes, std::size_t length, bool useEncodingDeclaration) {
  if (bytes == nullptr || length < 25) return false;
  if (platform::text::isUtf16Text(bytes, length)) return false;
  if (beginsWithUtf8ByteOrderMark(bytes, length)) return true;

  for (std::size_t i = 0; i < length;) {
    const std::size_t characterLength = xmlchars::characterLength(bytes[i], true);
    if (characterLength == 0) break;
    for (std::size_t k = 1; k < characterLength && i + k < length; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) return false;
    }
    i += characterLength;
  }
  if (!useEncodingDeclaration) return true;

  const std::string head(reinterpret_cast<const char*>(bytes), length < 200 ? length : 200);
  const std::string_view start(head.c_str());  // up to the first zero byte, as text
  const std::size_t keyword = start.find("encoding");
  if (keyword == std::string_view::npos) return true;
  const char* p = head.c_str() + keyword + 8;
  while (xmlchars::isWhitespace(*p)) ++p;
  if (*p != '=') return true;
  ++p;
  while (xmlchars::isWhitespace(*p)) ++p;
  if (*p != '\'' && *p != '"') return true;
  ++p;
  while (xmlchars::isWhitespace(*p)) ++p;
  return platform::text::startsWithIgnoringCase(p, "utf-8") || platform::text::startsWithIgnoringCase(p, "utf8");
}
