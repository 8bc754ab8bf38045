// The checks of single objects of binary property lists: leaves within the
// subset every reader reads alike, and the text identity of string keys.

#include "platform/property_list_guard/binary_objects.h"

#include <bit>
#include <cmath>
#include <span>
#include <utility>

#include "platform/property_list_limits.h"

namespace uk::platform::binary {

bool ObjectChecks::textOf(std::uint64_t index, std::uint32_t& text) {
  if (text != 0) return true;
  Object object;
  if (!table_.header(index, object)) return false;
  std::string units;  // UTF-16 code units, big-endian, ASCII widened
  std::span<const std::uint8_t> content;
  if (object.kind == kAsciiString) {
    if (!object.body.take(object.count, content)) return false;
    units.reserve(content.size() * 2);
    for (std::uint8_t c : content) units += {'\0', static_cast<char>(c)};
  } else if (object.kind == kUtf16String) {
    if (object.count > object.body.remaining() / 2) return false;
    object.body.take(object.count * 2, content);
    units.assign(content.begin(), content.end());
  } else {
    return false;
  }
  if (!scan(content.size())) return false;
  const auto [found, added] =
      texts_.try_emplace(std::move(units), static_cast<std::uint32_t>(texts_.size() + 1));
  text = found->second;
  return true;
}

bool ObjectChecks::isString(std::uint64_t index) const {
  Object object;
  return table_.header(index, object) && object.isString();
}

bool ObjectChecks::leafIsSafe(Object& object, std::uint64_t& bytes) {
  ByteCursor& body = object.body;
  std::span<const std::uint8_t> content;
  bytes = 0;
  switch (object.kind) {
    case kSimple:
      return object.low == 0x08 || object.low == 0x09;  // false, true
    case kInteger:
      return object.low <= 4 && body.skip(std::size_t{1} << object.low);
    case kReal:
      return (object.low == 2 || object.low == 3) && body.skip(std::size_t{1} << object.low);
    case kDate: {
      std::uint64_t bits = 0;
      if (object.low != 3 || !body.readBigEndian(8, bits)) return false;
      // libplist hands dates out as 32-bit seconds.
      const double seconds = std::bit_cast<double>(bits);
      return std::isfinite(seconds) && seconds > -2147483649.0 && seconds < 2147483648.0;
    }
    case kData:
      bytes = object.count;
      return body.take(object.count, content) && scan(object.count);
    case kAsciiString:
      bytes = object.count;
      if (!body.take(object.count, content) || !scan(object.count)) return false;
      for (std::uint8_t c : content) {
        if (c == 0 || c > 0x7F) return false;
      }
      return true;
    case kUtf16String: {
      if (object.count > body.remaining() / 2) return false;
      bytes = object.count * 2;
      if (!scan(bytes)) return false;
      bool expectLow = false;
      for (std::uint64_t i = 0; i < object.count; ++i) {
        std::uint64_t unit = 0;
        body.readBigEndian(2, unit);
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        // U+FEFF as well: Foundation's UTF-8 decoding drops a leading byte
        // order mark, so the text could read otherwise on the way back.
        if (unit == 0 || unit == 0xFEFF || expectLow != low) return false;
        expectLow = high;
      }
      return !expectLow;
    }
    default:
      return false;  // sets, keyed-archive UIDs, nulls and unknown markers
  }
}

bool ObjectChecks::scan(std::uint64_t bytes) {
  addCapped(scanned_, bytes, kPropertyListMaxPayloadBytes);
  return scanned_ <= kPropertyListMaxPayloadBytes;
}

}  // namespace uk::platform::binary
