#pragma once
// A small, forgiving XML reader: turns a document into a tree of reference-counted
// nodes from which values are picked by element name. No validation; five named
// entities and numeric character references; comments, CDATA, DOCTYPE, <PRE> and
// <Script> blocks are kept verbatim. Element names are matched without regard to
// letter case.
//
// Handles and nodes are not thread-safe; one thread at a time uses the reader.

#include <cstddef>
#include <cstdint>
#include <string>

struct XmlNodeRecord;
struct XmlNodeAccess;

// Outcome of a parse. line and column are 1-based, 0 when not computed.
struct XmlParseResult {
  std::int32_t code = 0;
  std::int32_t line = 0;
  std::int32_t column = 0;
};

// Error codes (xmlErrorText gives their messages). Codes above 15 belong to writing
// and Base64 conversion, which this reader does not do.
enum XmlErrorCode : std::int32_t {
  kXmlNoError = 0,
  kXmlWarningUnmatchedEndTag = 1,
  kXmlNoData = 2,
  kXmlFirstTokenNotStartTag = 3,
  kXmlMissingStartTagName = 4,
  kXmlMissingEndTagName = 5,
  kXmlUnmatchedQuote = 6,
  kXmlUnmatchedEndTag = 7,
  kXmlUnmatchedClearTagEnd = 8,
  // Also raised for an element nested deeper than kXmlMaxNestingDepth.
  kXmlUnexpectedToken = 9,
  kXmlInvalidTag = 10,
  kXmlNoElements = 11,
  kXmlFileNotFound = 12,
  kXmlFirstTagNotFound = 13,
  kXmlUnknownCharacterEntity = 14,
  kXmlConversionFailed = 15,
};

// Elements may nest this deep (the root element is level 1). A start tag one level
// deeper ends the parse with kXmlUnexpectedToken at that tag, so that no document
// can exhaust the stack of the recursive element parser.
inline constexpr int kXmlMaxNestingDepth = 1000;

// Handle to a node of a parsed document, or the empty node. Copies share the node;
// a node lives as long as a handle (its parent's included) refers to it. A node
// whose parent goes away first survives as a detached tree.
class XmlNodeRef {
 public:
  constexpr XmlNodeRef() noexcept = default;
  XmlNodeRef(const XmlNodeRef& other) noexcept;
  XmlNodeRef(XmlNodeRef&& other) noexcept;
  XmlNodeRef& operator=(const XmlNodeRef& other) noexcept;
  XmlNodeRef& operator=(XmlNodeRef&& other) noexcept;
  ~XmlNodeRef();

  bool isEmpty() const noexcept { return record_ == nullptr; }
  // Element name; null for the empty node and for the node that encloses a whole
  // document.
  const char* name() const noexcept;
  // The node was opened with "<?", as the XML declaration is.
  bool isDeclaration() const noexcept;

  int childCount() const noexcept;
  // Number of children whose name equals name, letter case ignored.
  int childCount(const char* name) const noexcept;
  // The index-th child, or the empty node.
  XmlNodeRef child(int index) const noexcept;
  // The first child named name (letter case ignored) at or after index *iterator (0
  // without iterator). On success *iterator is set past the child found, so repeated
  // calls walk through same-named children; otherwise the empty node is returned and
  // *iterator is left as it was.
  XmlNodeRef child(const char* name, int* iterator = nullptr) const noexcept;

  int textCount() const noexcept;
  // The index-th text, entity-decoded and owned by the node; null when there is none.
  const char* text(int index) const noexcept;

  // Comments, CDATA and the other verbatim sections, in document order.
  int clearCount() const noexcept;
  const char* clearContent(int index) const noexcept;
  const char* clearOpenMarker(int index) const noexcept;

  int attributeCount() const noexcept;
  const char* attributeName(int index) const noexcept;
  // Null when the attribute was written without '='.
  const char* attributeValue(int index) const noexcept;

  // Children, texts, verbatim sections and attributes together; 0 for the empty node.
  int elementCount() const noexcept;

  // Number of handles that share this node, the parent's own included; 0 for the
  // empty node.
  int useCount() const noexcept;

  friend bool operator==(const XmlNodeRef& a, const XmlNodeRef& b) noexcept {
    return a.record_ == b.record_;
  }

 private:
  friend struct XmlNodeAccess;
  XmlNodeRecord* record_ = nullptr;
};

// The one empty node; every lookup that finds nothing returns a copy of it.
extern const XmlNodeRef emptyXmlNode;

// Reader options, process-wide, all set at start.
struct XmlParserOptions {
  // Files that are 16-bit text are converted to 8-bit text before parsing, and a
  // UTF-8 byte-order mark is skipped.
  bool detect16BitText = true;
  // Bytes are stepped as UTF-8; otherwise every byte is one character. 16-bit text
  // becomes UTF-8 and is stepped as UTF-8 either way.
  bool utf8Text = true;
  // Texts are trimmed of surrounding whitespace; whitespace-only texts are dropped.
  bool dropWhitespace = true;
};
void setXmlParserOptions(bool detect16BitText, bool utf8Text, bool dropWhitespace) noexcept;
XmlParserOptions xmlParserOptions() noexcept;

// Parses zero-terminated 8-bit text (not kept). rootTag, when given and not empty,
// names the element to return; it is looked for at the top and inside declarations.
// Returns the empty node for every code but 0 and 1 (warning: the tree is returned).
XmlNodeRef parseXmlText(const char* text, const char* rootTag = nullptr, XmlParseResult* result = nullptr);

// Parses the raw bytes of a file: 16-bit text is converted and a UTF-8 byte-order
// mark skipped as the options say. No data gives code 2.
XmlNodeRef parseXmlData(const unsigned char* data, std::size_t size, const char* rootTag,
                        XmlParseResult* result);

// Reads the whole file and parses it like parseXmlData; a file that cannot be opened
// or read gives code 12.
XmlNodeRef parseXmlFile(const std::string& fileName, const char* rootTag, XmlParseResult* result);

// Whether the first bytes of a file should be read as UTF-8: not for fewer than 25
// bytes or 16-bit text; yes after a UTF-8 byte-order mark; otherwise only when the
// bytes are well-formed UTF-8 and (with useEncodingDeclaration) the document does not
// declare an encoding other than UTF-8.
bool guessXmlEncoding(const unsigned char* bytes, std::size_t length, bool useEncodingDeclaration);

// Message of an error code; "Unknown" for codes outside the table.
const char* xmlErrorText(int code) noexcept;

// The text of the box that loadXmlFileOrExit shows for a failed parse.
std::string composeXmlParsingErrorMessage(const std::string& fileName, const char* rootTag,
                                          const XmlParseResult& result);

// Reads the file the way loadXmlFileOrExit does (the encoding guessed from its first
// bytes), without a box and without ending the process: result says how it went.
XmlNodeRef loadXmlFile(const std::string& fileName, const char* rootTag, XmlParseResult* result);

// Reads the file, which must hold an element named rootTag, and returns that element.
// Any error or warning shows the "XML Parsing error" box and ends the process with
// status 255 once it is dismissed.
XmlNodeRef loadXmlFileOrExit(const std::string& fileName, const char* rootTag);
