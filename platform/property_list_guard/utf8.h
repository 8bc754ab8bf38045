#pragma once

// UTF-8 spelling shared by the property-list pre-checks.

#include <cstdint>

namespace uk::platform {

// Appends the UTF-8 spelling of the scalar value `c` (at most U+10FFFF, not a
// surrogate) to a string or a byte vector.
template <typename Out>
void appendUtf8(Out& out, std::uint32_t c) {
  using Unit = typename Out::value_type;
  auto put = [&](std::uint32_t byte) { out.push_back(static_cast<Unit>(byte)); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | (c >> 6));
    put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    put(0xE0 | (c >> 12));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | (c >> 18));
    put(0x80 | ((c >> 12) & 0x3F));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  }
}

}  // namespace uk::platform
