/*
 * Detects UTF-16 by reading the block in both byte orders. weigh decodes every unit in one order,
 * stops at codes that text never holds and counts ASCII characters. detectUtf16Text then takes an
 * order whose reading is possible, has ASCII in at least a quarter of the units and has at least
 * as many as the other order.
 */
#include "platform/text/utf16detect.h"

#include <cstdint>

namespace platform::text {
namespace {

struct OrderEvidence {
  std::size_t asciiUnits = 0;
  bool impossible = false;
};

std::uint16_t unitAt(const unsigned char* bytes, std::size_t index, Utf16ByteOrder order) noexcept {
  const unsigned char first = bytes[2 * index];
  const unsigned char second = bytes[2 * index + 1];
  return order == Utf16ByteOrder::LittleEndian ? static_cast<std::uint16_t>(first | (second << 8))
                                              : static_cast<std::uint16_t>((first << 8) | second);
}

OrderEvidence weigh(const unsigned char* bytes, std::size_t units, Utf16ByteOrder order) noexcept {
  OrderEvidence evidence;
  bool expectLowSurrogate = false;
  for (std::size_t i = 0; i < units; ++i) {
    const std::uint16_t unit = unitAt(bytes, i, order);
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    // expectLowSurrogate != low catches a high surrogate without a low one after it and a low one
    // without a high one before it. A zero unit is allowed only as the last unit.
    if (expectLowSurrogate != low || unit == 0xFFFF || unit == 0xFFFE ||
        (unit == 0 && i + 1 != units)) {
      evidence.impossible = true;
      return evidence;
    }
    expectLowSurrogate = high;
    if (unit != 0 && unit < 0x80) ++evidence.asciiUnits;
  }
  // A high surrogate as the very last unit is allowed: the bytes judged may be the
  // first part of a file, cut between the two halves of a pair.
  return evidence;
}

}  // namespace

Utf16ByteOrder detectUtf16Text(const unsigned char* bytes, std::size_t length) noexcept {
  if (length < 2) return Utf16ByteOrder::None;
  if (bytes[0] == 0xFF && bytes[1] == 0xFE) return Utf16ByteOrder::LittleEndian;
  if (bytes[0] == 0xFE && bytes[1] == 0xFF) return Utf16ByteOrder::BigEndian;
  // Without a byte-order mark, an odd length cannot be whole 16-bit units.
  if (length % 2 != 0) return Utf16ByteOrder::None;

  const std::size_t units = length / 2;
  // This is a quarter rounded up: 5 units need 2 ASCII units, and so do 8.
  const std::size_t needed = (units + 3) / 4;
  const OrderEvidence little = weigh(bytes, units, Utf16ByteOrder::LittleEndian);
  const OrderEvidence big = weigh(bytes, units, Utf16ByteOrder::BigEndian);
  const bool littleFits = !little.impossible && little.asciiUnits >= needed;
  const bool bigFits = !big.impossible && big.asciiUnits >= needed;
  // When the counts are equal, little-endian wins.
  if (littleFits && (!bigFits || little.asciiUnits >= big.asciiUnits)) return Utf16ByteOrder::LittleEndian;
  if (bigFits) return Utf16ByteOrder::BigEndian;
  return Utf16ByteOrder::None;
}

}  // namespace platform::text
