#pragma once
// Copying one row of 3-byte pixels with the first and third byte of each pixel
// exchanged (red, green, blue becomes blue, green, red).

namespace stream {

// Copies pixels * 3 bytes from source to target; the two must not overlap.
void copyRowExchangingRedAndBlue(const unsigned char* source, unsigned char* target, int pixels);

}  // namespace stream
