#pragma once
// The node record behind XmlNodeRef and the building operations the reader uses.
// Not for use outside the reader.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/xmlparser.h"

struct XmlClearSection {
  std::string content;
  const char* openMarker;   // fixed marker strings, not owned
  const char* closeMarker;
};

struct XmlAttribute {
  std::string name;
  std::optional<std::string> value;
};

// Kinds of entries in XmlNodeRecord::order.
enum XmlOrderKind : std::int32_t { kXmlOrderChild = 0, kXmlOrderText = 2, kXmlOrderClear = 3 };

struct XmlNodeRecord {
  std::optional<std::string> name;
  bool isDeclaration = false;
  XmlNodeRecord* parent = nullptr;  // not owning; cleared when the parent goes first
  std::vector<XmlNodeRef> children;
  std::vector<std::string> texts;
  std::vector<XmlClearSection> clears;
  std::vector<XmlAttribute> attributes;
  // Children, texts and verbatim sections in document order: index * 4 + kind.
  std::vector<std::int32_t> order;
  std::int32_t refCount = 0;
};

struct XmlNodeAccess {
  static XmlNodeRecord* record(const XmlNodeRef& node) noexcept { return node.record_; }
  // A handle holding one new reference to record.
  static XmlNodeRef share(XmlNodeRecord* record) noexcept;
  // The node that encloses a whole document: no name, no parent.
  static XmlNodeRef makeTopNode();
  // Empties the handle without releasing its reference.
  static void forget(XmlNodeRef& node) noexcept { node.record_ = nullptr; }
};

// While a parse runs, the node arrays grow in blocks (50 entries, 150 for the order
// list) and are shrunk to size when their element is complete. The setting belongs to
// the calling thread, so parses in different threads do not disturb each other.
class XmlGrowthScope {
 public:
  XmlGrowthScope() noexcept;
  ~XmlGrowthScope();
  XmlGrowthScope(const XmlGrowthScope&) = delete;
  XmlGrowthScope& operator=(const XmlGrowthScope&) = delete;
};

XmlNodeRecord& xmlAddChild(XmlNodeRecord& node, std::string_view name, bool isDeclaration);
void xmlAddAttribute(XmlNodeRecord& node, std::string_view name, std::optional<std::string> value);
void xmlAddText(XmlNodeRecord& node, std::string text);
void xmlAddClearSection(XmlNodeRecord& node, std::string content, const char* openMarker,
                        const char* closeMarker);
// Gives back the room left over from block-wise growth.
void xmlShrinkToSize(XmlNodeRecord& node);
