#include "stream/rowexchange.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define LUMORRA_HAVE_SSSE3_PATH 1
#endif

namespace stream {
namespace {

void exchangePixelByPixel(const unsigned char* source, unsigned char* target, int pixels) {
  for (int i = 0; i < pixels; ++i) {
    target[0] = source[2];
    target[1] = source[1];
    target[2] = source[0];
    source += 3;
    target += 3;
  }
}

#ifdef LUMORRA_HAVE_SSSE3_PATH
// Byte at a time the exchange costs several times what libjpeg-turbo's whole colour
// conversion does; one byte shuffle handles five pixels. Each step reads and writes 16
// bytes but advances 15, so it runs only while a sixth pixel follows; the byte it
// writes past the five pixels is rewritten by the next step or the tail.
__attribute__((target("ssse3"))) void exchangeFivePixelsAtATime(const unsigned char* source, unsigned char* target,
                                                                 int pixels) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
  int done = 0;
  for (; done + 6 <= pixels; done += 5) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(target), _mm_shuffle_epi8(bytes, order));
    source += 15;
    target += 15;
  }
  exchangePixelByPixel(source, target, pixels - done);
}
#endif

using RowExchange = void (*)(const unsigned char*, unsigned char*, int);

RowExchange fastestExchange() {
#ifdef LUMORRA_HAVE_SSSE3_PATH
  if (__builtin_cpu_supports("ssse3")) return exchangeFivePixelsAtATime;
#endif
  return exchangePixelByPixel;
}

}  // namespace

void copyRowExchangingRedAndBlue(const unsigned char* source, unsigned char* target, int pixels) {
  static const RowExchange exchange = fastestExchange();
  exchange(source, target, pixels);
}

}  // namespace stream
