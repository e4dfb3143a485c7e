#pragma once
// Replacing entity and numeric character references in document text.

#include <cstddef>
#include <optional>
#include <string>

namespace xmlentities {

// Decodes the run of length bytes at text (the run ends early at a zero byte): the
// five named entities, letter case ignored, and decimal or hexadecimal references,
// whose value modulo 256 becomes one byte. Returns nothing for an unknown entity, a
// lone '&' or a reference that is not closed by ';' inside the run.
std::optional<std::string> decode(const char* text, std::size_t length, bool utf8);

}  // namespace xmlentities
