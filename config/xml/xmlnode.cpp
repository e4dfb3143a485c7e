/*
 * Implements the reference-counted node handles and the operations that build node records while a
 * document is read. Each handle holds one count on its record, and a parent holds one more through
 * its children array. A record is deleted when its last count goes, first leaving its parent's
 * arrays and cutting its children loose. The builders append children, texts and verbatim sections
 * together with an entry in the order list, growing arrays in blocks while a growth scope is
 * active on the thread. The getters answer null, zero or the empty node for an empty handle or a
 * bad index.
 */
#include <algorithm>
#include <utility>

#include "config/xml/xmlnoderecord.h"
#include "platform/text/caseinsensitive.h"

const XmlNodeRef emptyXmlNode;

namespace {

// Zero means ordinary vector growth; XmlGrowthScope sets it to 50 for the calling thread only.
thread_local int growthStep = 0;

template <typename T>
void appendGrowing(std::vector<T>& items, T item, int blocks) {
  // Grows only when full, by growthStep times blocks entries: with step 50, a full order list of
  // 150 entries reserves room for 300.
  if (growthStep > 0 && items.size() == items.capacity()) {
    items.reserve(items.size() + static_cast<std::size_t>(growthStep) * blocks);
  }
  items.push_back(std::move(item));
}

// Takes the record out of its parent without touching the reference that the
// parent's entry held (the caller is dropping that very reference).
void detachFromParent(XmlNodeRecord& record) {
  // Precondition: record.parent is non-null, which release checks before calling.
  XmlNodeRecord& parent = *record.parent;
  record.parent = nullptr;
  auto& siblings = parent.children;
  for (std::size_t i = 0; i < siblings.size(); ++i) {
    if (XmlNodeAccess::record(siblings[i]) != &record) continue;
    const auto index = static_cast<std::int32_t>(i);
    // The entry's reference is the one being released right now.
    XmlNodeAccess::forget(siblings[i]);
    siblings.erase(siblings.begin() + static_cast<std::ptrdiff_t>(i));
    auto& order = parent.order;
    // Order codes are index * 4 + kind, so removing child 1 drops code 4 and turns a later child's
    // code 8 into 4, keeping the codes in step with the shortened children array.
    order.erase(std::remove(order.begin(), order.end(), index * 4 + kXmlOrderChild), order.end());
    for (auto& entryCode : order) {
      if (entryCode % 4 == kXmlOrderChild && entryCode / 4 > index) entryCode -= 4;
    }
    return;
  }
}

void release(XmlNodeRecord* record) noexcept {
  if (record == nullptr || --record->refCount > 0) return;
  if (record->parent != nullptr) detachFromParent(*record);
  // Cleared first so that the children's releases during delete do not try to detach from this
  // dying record; children still held by other handles survive with no parent.
  for (auto& child : record->children) {
    if (XmlNodeRecord* childRecord = XmlNodeAccess::record(child)) childRecord->parent = nullptr;
  }
  delete record;  // releases the children's handles
}

const XmlNodeRecord* recordOf(const XmlNodeRef& node) { return XmlNodeAccess::record(node); }

template <typename T>
const T* itemAt(const std::vector<T>* items, int index) {
  // A null array, a negative index or an index past the end gives null, which the getters turn
  // into null or the empty node.
  if (items == nullptr || index < 0 || static_cast<std::size_t>(index) >= items->size()) return nullptr;
  return &(*items)[static_cast<std::size_t>(index)];
}

// False for an unnamed record or a null name; otherwise compares ignoring letter case.
bool nameEquals(const XmlNodeRef& node, const char* name) {
  const XmlNodeRecord* record = recordOf(node);
  return record != nullptr && record->name && name != nullptr &&
         platform::text::equalsIgnoringCase(*record->name, name);
}

}  // namespace

XmlNodeRef XmlNodeAccess::share(XmlNodeRecord* record) noexcept {
  XmlNodeRef node;
  node.record_ = record;
  if (record != nullptr) ++record->refCount;
  return node;
}

// The new record starts at zero, so the returned handle holds its only count.
XmlNodeRef XmlNodeAccess::makeTopNode() { return share(new XmlNodeRecord()); }

XmlNodeRef::XmlNodeRef(const XmlNodeRef& other) noexcept : record_(other.record_) {
  if (record_ != nullptr) ++record_->refCount;
}

XmlNodeRef::XmlNodeRef(XmlNodeRef&& other) noexcept : record_(std::exchange(other.record_, nullptr)) {}

XmlNodeRef& XmlNodeRef::operator=(const XmlNodeRef& other) noexcept {
  if (this == &other) return *this;
  XmlNodeRecord* previous = record_;
  record_ = other.record_;
  // The new count is taken before the old one is dropped, so assigning between two handles of the
  // same record never lets the count reach zero.
  if (record_ != nullptr) ++record_->refCount;
  release(previous);
  return *this;
}

XmlNodeRef& XmlNodeRef::operator=(XmlNodeRef&& other) noexcept {
  if (this == &other) return *this;
  XmlNodeRecord* previous = std::exchange(record_, std::exchange(other.record_, nullptr));
  release(previous);
  return *this;
}

XmlNodeRef::~XmlNodeRef() { release(record_); }

const char* XmlNodeRef::name() const noexcept {
  return record_ != nullptr && record_->name ? record_->name->c_str() : nullptr;
}

bool XmlNodeRef::isDeclaration() const noexcept { return record_ != nullptr && record_->isDeclaration; }

int XmlNodeRef::childCount() const noexcept {
  return record_ != nullptr ? static_cast<int>(record_->children.size()) : 0;
}

int XmlNodeRef::childCount(const char* name) const noexcept {
  if (record_ == nullptr) return 0;
  return static_cast<int>(std::count_if(record_->children.begin(), record_->children.end(),
                                        [name](const XmlNodeRef& c) { return nameEquals(c, name); }));
}

XmlNodeRef XmlNodeRef::child(int index) const noexcept {
  const XmlNodeRef* found = itemAt(record_ != nullptr ? &record_->children : nullptr, index);
  return found != nullptr ? *found : emptyXmlNode;
}

// Searches from *iterator (negatives count as 0) and stores the index after the match, so repeated
// calls walk all matches: with children A, B, A and iterator 0, calls return index 0 then 2,
// leaving 1 then 3; a third call returns the empty node and leaves 3.
XmlNodeRef XmlNodeRef::child(const char* name, int* iterator) const noexcept {
  if (record_ == nullptr) return emptyXmlNode;
  const int start = iterator != nullptr ? std::max(*iterator, 0) : 0;
  const int count = childCount();
  for (int i = start; i < count; ++i) {
    const XmlNodeRef& candidate = record_->children[static_cast<std::size_t>(i)];
    if (nameEquals(candidate, name)) {
      if (iterator != nullptr) *iterator = i + 1;
      return candidate;
    }
  }
  return emptyXmlNode;
}

int XmlNodeRef::textCount() const noexcept {
  return record_ != nullptr ? static_cast<int>(record_->texts.size()) : 0;
}

const char* XmlNodeRef::text(int index) const noexcept {
  const std::string* found = itemAt(record_ != nullptr ? &record_->texts : nullptr, index);
  return found != nullptr ? found->c_str() : nullptr;
}

int XmlNodeRef::clearCount() const noexcept {
  return record_ != nullptr ? static_cast<int>(record_->clears.size()) : 0;
}

const char* XmlNodeRef::clearContent(int index) const noexcept {
  const XmlClearSection* found = itemAt(record_ != nullptr ? &record_->clears : nullptr, index);
  return found != nullptr ? found->content.c_str() : nullptr;
}

const char* XmlNodeRef::clearOpenMarker(int index) const noexcept {
  const XmlClearSection* found = itemAt(record_ != nullptr ? &record_->clears : nullptr, index);
  return found != nullptr ? found->openMarker : nullptr;
}

int XmlNodeRef::attributeCount() const noexcept {
  return record_ != nullptr ? static_cast<int>(record_->attributes.size()) : 0;
}

const char* XmlNodeRef::attributeName(int index) const noexcept {
  const XmlAttribute* found = itemAt(record_ != nullptr ? &record_->attributes : nullptr, index);
  return found != nullptr ? found->name.c_str() : nullptr;
}

const char* XmlNodeRef::attributeValue(int index) const noexcept {
  const XmlAttribute* found = itemAt(record_ != nullptr ? &record_->attributes : nullptr, index);
  return found != nullptr && found->value ? found->value->c_str() : nullptr;
}

// Counts every child, text, verbatim section and attribute; the parser uses it to tell whether the
// top node holds exactly one child and nothing else.
int XmlNodeRef::elementCount() const noexcept {
  if (record_ == nullptr) return 0;
  return static_cast<int>(record_->children.size() + record_->texts.size() + record_->clears.size() +
                          record_->attributes.size());
}

int XmlNodeRef::useCount() const noexcept { return record_ != nullptr ? record_->refCount : 0; }

XmlGrowthScope::XmlGrowthScope() noexcept { growthStep = 50; }
XmlGrowthScope::~XmlGrowthScope() { growthStep = 0; }

// The record starts at count zero; the handle placed in node.children takes the only count, so the
// returned reference lives as long as the parent keeps it.
XmlNodeRecord& xmlAddChild(XmlNodeRecord& node, std::string_view name, bool isDeclaration) {
  auto* record = new XmlNodeRecord();
  record->name = std::string(name);
  record->isDeclaration = isDeclaration;
  record->parent = &node;
  XmlNodeRef child = XmlNodeAccess::share(record);
  const auto index = static_cast<std::int32_t>(node.children.size());
  appendGrowing(node.children, std::move(child), 1);
  appendGrowing(node.order, index * 4 + kXmlOrderChild, 3);
  return *record;
}

void xmlAddAttribute(XmlNodeRecord& node, std::string_view name, std::optional<std::string> value) {
  appendGrowing(node.attributes, XmlAttribute{std::string(name), std::move(value)}, 1);
}

void xmlAddText(XmlNodeRecord& node, std::string text) {
  const auto index = static_cast<std::int32_t>(node.texts.size());
  appendGrowing(node.texts, std::move(text), 1);
  appendGrowing(node.order, index * 4 + kXmlOrderText, 3);
}

void xmlAddClearSection(XmlNodeRecord& node, std::string content, const char* openMarker,
                        const char* closeMarker) {
  const auto index = static_cast<std::int32_t>(node.clears.size());
  appendGrowing(node.clears, XmlClearSection{std::move(content), openMarker, closeMarker}, 1);
  appendGrowing(node.order, index * 4 + kXmlOrderClear, 3);
}

void xmlShrinkToSize(XmlNodeRecord& node) {
  node.children.shrink_to_fit();
  node.texts.shrink_to_fit();
  node.clears.shrink_to_fit();
  node.attributes.shrink_to_fit();
  node.order.shrink_to_fit();
}
