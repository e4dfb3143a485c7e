// The single-pass element parser: a tokenizer over the zero-terminated document and a
// recursive parser that reads one element's attributes and content per call.

#include "config/xmlparser.h"

#include <cstring>
#include <string_view>

#include "config/xml/xmlcharacters.h"
#include "config/xml/xmlentities.h"
#include "config/xml/xmlnoderecord.h"
#include "config/xml/xmltextparse.h"
#include "platform/text/caseinsensitive.h"

namespace {

using xmlchars::isWhitespace;

// One kind of verbatim block; closedByBracketNesting means the block ends at the '>' that balances
// its own '<' instead of at closeMarker.
struct VerbatimSection {
  std::string_view openMarker;
  const char* closeMarker;
  bool closedByBracketNesting;
};

// Tried in this order at the start of every token. The opening marker matches in any
// letter case, the closing marker only exactly.
constexpr VerbatimSection kVerbatimSections[] = {
    {"<![CDATA[", "]]>", false}, {"<!DOCTYPE", ">", true},     {"<PRE>", "</PRE>", false},
    {"<Script>", "</Script>", false}, {"<!--", "-->", false},
};

enum class TokenKind {
  EndOfInput,
  Text,
  QuotedText,
  Verbatim,
  ShortClose,
  EndTagStart,
  DeclarationStart,
  TagStart,
  Equals,
  TagClose,
};

struct Token {
  TokenKind kind = TokenKind::EndOfInput;
  std::size_t start = 0;
  std::size_t length = 0;
  const VerbatimSection* section = nullptr;
};

// Value of textStart_ meaning no content text is waiting to be stored.
constexpr std::size_t kNoTextStart = static_cast<std::size_t>(-1);

// textStart_ marks where content text began that has not yet become a text entry; the pending
// end-tag fields carry an end tag that matched no open element back up the recursion until an
// enclosing element with that name takes it.
class ElementParser {
 public:
  ElementParser(const char* text, const XmlParserOptions& options)
      : text_(text), utf8_(options.utf8Text), dropWhitespace_(options.dropWhitespace) {}

  // firstCall_ makes this first call start in content, since the top node has no start tag to
  // read.
  void parseDocument(XmlNodeRecord& top) { parseElement(top, 0); }

  std::int32_t code() const { return code_; }
  std::size_t position() const { return position_; }
  std::size_t missingEndTagPosition() const { return missingEndTagPosition_; }

 private:
  std::size_t step(std::size_t pos) const { return xmlchars::step(text_, pos, utf8_); }

  bool fail(std::int32_t code) {
    code_ = code;
    return false;
  }

  Token nextToken();
  void readPlainText(Token& token);
  bool parseElement(XmlNodeRecord& node, int depth);
  bool collectPendingText(XmlNodeRecord& node, std::size_t tokenStart);
  bool readVerbatimSection(XmlNodeRecord& node, const Token& token);
  bool nameMatches(const XmlNodeRecord& node, std::size_t documentPosition) const;
  std::string_view tokenText(const Token& token) const { return {text_ + token.start, token.length}; }

  const char* text_;
  bool utf8_;
  bool dropWhitespace_;
  std::size_t position_ = 0;
  std::size_t textStart_ = 0;
  std::int32_t code_ = kXmlNoError;
  std::size_t missingEndTagPosition_ = 0;
  std::size_t pendingEndTagStart_ = 0;
  std::size_t pendingEndTagLength_ = 0;
  bool firstCall_ = true;
};

Token ElementParser::nextToken() {
  while (isWhitespace(text_[position_])) ++position_;
  Token token;
  token.start = position_;
  const char c = text_[position_];
  if (c == '\0') return token;

  // Checked before the single-character cases, so "<!--" or "<![CDATA[" never becomes a TagStart;
  // matching ignores case, so "<pre>" opens a PRE section too.
  for (const VerbatimSection& section : kVerbatimSections) {
    if (platform::text::startsWithIgnoringCase(text_ + position_, section.openMarker)) {
      position_ += section.openMarker.size();
      token.kind = TokenKind::Verbatim;
      token.section = &section;
      token.length = position_ - token.start;
      return token;
    }
  }

  const char next = text_[position_ + 1];
  switch (c) {
    case '"':
    case '\'': {
      // The scan gives up at '<' so a stray quote cannot swallow the following tags: for 'a<b the
      // quote becomes part of the Text token 'a instead.
      std::size_t p = step(position_);
      while (text_[p] != '\0' && text_[p] != c && text_[p] != '<') p = step(p);
      if (text_[p] == c) {
        position_ = p + 1;
        token.kind = TokenKind::QuotedText;
        token.length = position_ - token.start;
        return token;
      }
      // No closing quote: the quote is an ordinary character of a plain text.
      position_ = token.start + 1;
      readPlainText(token);
      return token;
    }
    case '/':
      if (next == '>') {
        position_ += 2;
        token.kind = TokenKind::ShortClose;
        token.length = 2;
        return token;
      }
      readPlainText(token);
      return token;
    case '<':
      if (next == '/' || next == '?') {
        position_ += 2;
        token.kind = next == '/' ? TokenKind::EndTagStart : TokenKind::DeclarationStart;
        token.length = 2;
      } else {
        position_ += 1;
        token.kind = TokenKind::TagStart;
        token.length = 1;
      }
      return token;
    case '=':
    case '>':
      position_ += 1;
      token.kind = c == '=' ? TokenKind::Equals : TokenKind::TagClose;
      token.length = 1;
      return token;
    default:
      readPlainText(token);
      return token;
  }
}

// Stops before '/>', '<', '>' or '=' and consumes one whitespace character after the text without
// counting it: in "abc def" the token is "abc" and position_ is left at "def". Quotes in the
// middle do not end the text.
void ElementParser::readPlainText(Token& token) {
  token.kind = TokenKind::Text;
  bool endedAtWhitespace = false;
  for (;;) {
    const char c = text_[position_];
    if (c == '\0') break;
    if (isWhitespace(c)) {
      ++position_;
      endedAtWhitespace = true;
      break;
    }
    if ((c == '/' && text_[position_ + 1] == '>') || c == '<' || c == '>' || c == '=') break;
    position_ = step(position_);
  }
  token.length = position_ - token.start - (endedAtWhitespace ? 1 : 0);
}

// The name must be followed by whitespace or a delimiter, so "</items>" does not close an element
// named "item"; letter case is ignored.
bool ElementParser::nameMatches(const XmlNodeRecord& node, std::size_t documentPosition) const {
  if (!node.name) return false;
  const std::string& name = *node.name;
  if (!platform::text::startsWithIgnoringCase(text_ + documentPosition, name)) return false;
  const char after = text_[documentPosition + name.size()];
  return isWhitespace(after) || after == '/' || after == '<' || after == '>' || after == '=';
}

// Stores the content text from textStart_ up to tokenStart with references decoded; with
// dropWhitespace_ both ends are trimmed and text that is only whitespace is not stored. An unknown
// reference ends the parse.
bool ElementParser::collectPendingText(XmlNodeRecord& node, std::size_t tokenStart) {
  if (textStart_ == kNoTextStart) return true;
  std::size_t begin = textStart_;
  std::size_t end = tokenStart > begin ? tokenStart : begin;
  if (dropWhitespace_) {
    while (begin < end && isWhitespace(text_[begin])) ++begin;
    while (end > begin && isWhitespace(text_[end - 1])) --end;
  }
  if (begin == end) {
    textStart_ = kNoTextStart;
    return true;
  }
  auto decoded = xmlentities::decode(text_ + begin, end - begin, utf8_);
  if (!decoded) return fail(kXmlUnknownCharacterEntity);
  xmlAddText(node, std::move(*decoded));
  textStart_ = kNoTextStart;
  return true;
}

bool ElementParser::readVerbatimSection(XmlNodeRecord& node, const Token& token) {
  const VerbatimSection& section = *token.section;
  const std::size_t contentStart = position_;
  std::size_t contentEnd = 0;
  std::size_t after = 0;
  // For <!DOCTYPE x [<!ENTITY e 'v'>]> depth rises to 2 at the inner '<', drops to 1 at its '>'
  // and reaches 0 only at the last '>', so the content is " x [<!ENTITY e 'v'>]".
  if (section.closedByBracketNesting) {
    std::size_t depth = 1;
    std::size_t p = contentStart;
    for (; text_[p] != '\0'; p = step(p)) {
      if (text_[p] == '<') ++depth;
      if (text_[p] == '>' && --depth == 0) break;
    }
    if (text_[p] == '\0') return fail(kXmlUnmatchedClearTagEnd);
    contentEnd = p;
    after = p + 1;
  } else {
    // Closing markers match only in exact case, so a section opened by "<pre>" ends only at
    // "</PRE>"; with none left the parse fails.
    const char* found = std::strstr(text_ + contentStart, section.closeMarker);
    if (found == nullptr) return fail(kXmlUnmatchedClearTagEnd);
    contentEnd = static_cast<std::size_t>(found - text_);
    after = contentEnd + std::strlen(section.closeMarker);
  }
  // The content is kept as written, with no reference decoding; the marker pointers go to the
  // fixed table strings.
  xmlAddClearSection(node, std::string(text_ + contentStart, contentEnd - contentStart),
                     section.openMarker.data(), section.closeMarker);
  position_ = after;
  return true;
}

// Reads attributes up to the end of the start tag (unless this is the call for the
// node that encloses the document), then content up to the matching end tag. Returns
// true when the element is complete; false ends the whole parse, with code_ telling
// why (it stays 0 when the document simply ends inside a declaration).
bool ElementParser::parseElement(XmlNodeRecord& node, int depth) {
  // Start-tag states: ExpectingName waits for an attribute name or the tag end, HaveName holds a
  // name that may still get '=', HaveEquals waits for the value.
  enum class InTag { ExpectingName, HaveName, HaveEquals };
  bool inContent = firstCall_;
  firstCall_ = false;
  InTag inTag = InTag::ExpectingName;
  Token pendingName;

  for (Token token = nextToken(); token.kind != TokenKind::EndOfInput; token = nextToken()) {
    if (!inContent) {
      switch (inTag) {
        case InTag::ExpectingName:
          if (token.kind == TokenKind::Text) {
            pendingName = token;
            inTag = InTag::HaveName;
          } else if (token.kind == TokenKind::TagClose) {
            inContent = true;
            textStart_ = position_;
          } else if (token.kind == TokenKind::ShortClose) {
            textStart_ = position_;
            xmlShrinkToSize(node);
            return true;
          } else {
            return fail(kXmlUnexpectedToken);
          }
          break;
        case InTag::HaveName:
          if (token.kind == TokenKind::Text) {
            // Two names in a row: the first is an attribute without value, as in <input disabled
            // checked>.
            xmlAddAttribute(node, tokenText(pendingName), std::nullopt);
            pendingName = token;
          } else if (token.kind == TokenKind::TagClose || token.kind == TokenKind::ShortClose) {
            textStart_ = position_;
            std::string_view name = tokenText(pendingName);
            // In <?xml version="1.0"?> the "?" before '>' arrives as a name of its own; trimmed to
            // empty, it is not stored.
            if (node.isDeclaration && !name.empty() && name.back() == '?') name.remove_suffix(1);
            if (!name.empty()) xmlAddAttribute(node, name, std::nullopt);
            if (token.kind == TokenKind::ShortClose) {
              xmlShrinkToSize(node);
              return true;
            }
            inContent = true;
          } else if (token.kind == TokenKind::Equals) {
            inTag = InTag::HaveEquals;
          } else {
            return fail(kXmlUnexpectedToken);
          }
          break;
        case InTag::HaveEquals: {
          if (token.kind != TokenKind::Text && token.kind != TokenKind::QuotedText) {
            return fail(kXmlUnexpectedToken);
          }
          std::string_view value = tokenText(token);
          // An unquoted value right before "?>" arrives as "1.0?" and loses the '?'; a quoted
          // token then loses its two quote characters.
          if (node.isDeclaration && !value.empty() && value.back() == '?') value.remove_suffix(1);
          if (token.kind == TokenKind::QuotedText && value.size() >= 2) value = value.substr(1, value.size() - 2);
          auto decoded = xmlentities::decode(value.data(), value.size(), utf8_);
          if (!decoded) return fail(kXmlUnknownCharacterEntity);
          xmlAddAttribute(node, tokenText(pendingName), std::move(*decoded));
          inTag = InTag::ExpectingName;
          break;
        }
      }
      continue;
    }

    switch (token.kind) {
      case TokenKind::TagStart:
      case TokenKind::DeclarationStart: {
        if (!collectPendingText(node, token.start)) return false;
        const Token name = nextToken();
        if (name.kind != TokenKind::Text) return fail(kXmlMissingStartTagName);
        // The limit is checked before the child is added, so the parse fails instead of recursing
        // deeper.
        if (depth >= kXmlMaxNestingDepth) return fail(kXmlUnexpectedToken);
        XmlNodeRecord& child = xmlAddChild(node, tokenText(name), token.kind == TokenKind::DeclarationStart);
        // A declaration has no end tag, so its content runs to the end of the document and later
        // elements become its children; its false return there ends this element's parse too.
        if (!parseElement(child, depth + 1)) return false;
        // For <a><b></a>: b saw </a>, recorded it and returned; here a matches it, clears the
        // record and closes as well. If no named element up to the top node matches, the parse
        // fails.
        if (pendingEndTagLength_ != 0) {
          // An end tag further out closed the child; it closes this node as well.
          if (!node.name) return fail(kXmlUnmatchedEndTag);
          if (nameMatches(node, pendingEndTagStart_)) pendingEndTagLength_ = 0;
          xmlShrinkToSize(node);
          return true;
        }
        break;
      }
      case TokenKind::EndTagStart: {
        if (!collectPendingText(node, token.start)) return false;
        const Token name = nextToken();
        if (name.kind != TokenKind::Text) return fail(kXmlMissingEndTagName);
        if (nextToken().kind != TokenKind::TagClose) return fail(kXmlMissingEndTagName);
        textStart_ = position_;
        // A mismatch is only a warning: this element still closes, and the end tag is passed up
        // for an enclosing element to match.
        if (!nameMatches(node, name.start)) {
          code_ = kXmlWarningUnmatchedEndTag;
          missingEndTagPosition_ = position_;
          pendingEndTagStart_ = name.start;
          pendingEndTagLength_ = name.length;
        }
        xmlShrinkToSize(node);
        return true;
      }
      case TokenKind::Verbatim:
        if (!collectPendingText(node, token.start)) return false;
        if (!readVerbatimSection(node, token)) return false;
        textStart_ = position_;
        break;
      // Text, quoted text, '=', '>' and '/>' in content stay in the pending text that the next tag
      // or section collects.
      default:
        // Stays part of the pending text.
        break;
    }
  }

  // Input ending inside a named element that is not a declaration gives the unmatched-end-tag
  // warning at the end position; the top node and declarations add no warning here.
  if (!node.isDeclaration && node.parent != nullptr) {
    code_ = kXmlWarningUnmatchedEndTag;
    missingEndTagPosition_ = position_;
  }
  return false;
}

void lineAndColumn(const char* text, std::size_t position, bool utf8, XmlParseResult& result) {
  std::int32_t line = 1;
  std::int32_t column = 1;
  for (std::size_t offset = 0; offset < position && text[offset] != '\0';
       offset = xmlchars::step(text, offset, utf8)) {
    if (text[offset] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  result.line = line;
  result.column = column;
}

bool nameEquals(const XmlNodeRef& node, const char* name) {
  return node.name() != nullptr && platform::text::equalsIgnoringCase(node.name(), name);
}

}  // namespace

XmlNodeRef parseXmlText(const char* text, const char* rootTag, XmlParseResult* result) {
  return parseXmlTextWithOptions(text, rootTag, result, xmlParserOptions());
}

XmlNodeRef parseXmlTextWithOptions(const char* text, const char* rootTag, XmlParseResult* result,
                                   const XmlParserOptions& options) {
  if (text == nullptr) {
    if (result != nullptr) *result = XmlParseResult{kXmlNoElements, 0, 0};
    return emptyXmlNode;
  }

  XmlNodeRef top = XmlNodeAccess::makeTopNode();
  ElementParser parser(text, options);
  {
    XmlGrowthScope growth;
    parser.parseDocument(*XmlNodeAccess::record(top));
  }

  // The top node is unwrapped only when it holds one child and nothing else: "<a/>" yields a,
  // while "<!-- c --><a/>" yields the top node holding both.
  XmlNodeRef candidate = (top.childCount() == 1 && top.elementCount() == 1) ? top.child(0) : top;
  const std::int32_t code = parser.code();
  // Errors other than the unmatched-end-tag warning give the empty node, though the result still
  // carries the code and position.
  if (code != kXmlNoError && code != kXmlWarningUnmatchedEndTag) {
    candidate = emptyXmlNode;
  } else if (rootTag != nullptr && *rootTag != '\0' && !nameEquals(candidate, rootTag)) {
    // The root element may sit among other top-level items or inside a declaration.
    XmlNodeRef scanned = candidate;
    int index = 0;
    bool found = false;
    // Entering a declaration restarts the scan at its first child, and the siblings after that
    // declaration are not examined.
    while (index < scanned.childCount()) {
      XmlNodeRef child = scanned.child(index);
      if (nameEquals(child, rootTag)) {
        candidate = child;
        found = true;
        break;
      }
      if (child.isDeclaration()) {
        scanned = child;
        index = 0;
      } else {
        ++index;
      }
    }
    if (!found) {
      // Any warning from the parse is replaced, and no position is given.
      if (result != nullptr) *result = XmlParseResult{kXmlFirstTagNotFound, 0, 0};
      return emptyXmlNode;
    }
  }

  if (result != nullptr) {
    *result = XmlParseResult{code, 0, 0};
    // A clean parse reports line and column 0; the warning points at the unmatched end tag, other
    // codes at where the parse stopped.
    if (code != kXmlNoError) {
      const std::size_t at =
          code == kXmlWarningUnmatchedEndTag ? parser.missingEndTagPosition() : parser.position();
      lineAndColumn(text, at, options.utf8Text, *result);
    }
  }
  return candidate;
}
