/*
 * Holds the three process-wide reader switches, on by default, as relaxed atomics. Each is stored
 * and loaded separately, so a read during a set call may mix old and new values.
 */
#include "config/xmlparser.h"
#include "platform/concurrency/relaxedatomic.h"

namespace {

platform::RelaxedAtomic<bool> detect16BitTextOption{true};
platform::RelaxedAtomic<bool> utf8TextOption{true};
platform::RelaxedAtomic<bool> dropWhitespaceOption{true};

}  // namespace

void setXmlParserOptions(bool detect16BitText, bool utf8Text, bool dropWhitespace) noexcept {
  detect16BitTextOption = detect16BitText;
  utf8TextOption = utf8Text;
  dropWhitespaceOption = dropWhitespace;
}

XmlParserOptions xmlParserOptions() noexcept {
  return XmlParserOptions{detect16BitTextOption.load(), utf8TextOption.load(), dropWhitespaceOption.load()};
}
