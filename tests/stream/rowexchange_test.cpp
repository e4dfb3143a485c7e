#include "stream/rowexchange.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Every row length around the five-pixel steps of the fast path, each pixel distinct,
// and a guard byte after the row that must stay untouched.
TEST(RowExchange, SwapsFirstAndThirdByteOfEveryPixelForAnyRowLength) {
  for (int pixels = 0; pixels <= 40; ++pixels) {
    for (int length : {pixels, pixels + 512 - 40}) {
      std::vector<std::uint8_t> source(static_cast<std::size_t>(length) * 3);
      for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 7 + 1);
      std::vector<std::uint8_t> target(source.size() + 1, 0xEE);
      stream::copyRowExchangingRedAndBlue(source.data(), target.data(), length);
      for (int p = 0; p < length; ++p) {
        ASSERT_EQ(target[p * 3 + 0], source[p * 3 + 2]) << length << " pixels, pixel " << p;
        ASSERT_EQ(target[p * 3 + 1], source[p * 3 + 1]) << length << " pixels, pixel " << p;
        ASSERT_EQ(target[p * 3 + 2], source[p * 3 + 0]) << length << " pixels, pixel " << p;
      }
      EXPECT_EQ(target.back(), 0xEE) << "wrote past a row of " << length << " pixels";
    }
  }
}

}  // namespace
