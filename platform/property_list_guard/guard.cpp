// The pre-check of property-list bytes before a parser reads them: the text
// every reader reads, then the check of its encoding.

#include "platform/property_list_guard/guard.h"

#include <string_view>

#include "platform/property_list_guard/utf8.h"

namespace uk::platform {
namespace {

std::string_view asText(std::span<const std::uint8_t> bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// UTF-16 in the given byte order as UTF-8, character for character, as
// CoreFoundation converts it (CFStringCreateWithBytes, then CFStringGetBytes
// to UTF-8, in _CFPropertyListCreateWithData). Where that conversion would
// stop short of the end (a lone surrogate) or the bytes do not divide into
// code units, nothing; a NUL gives nothing too, as no reader reads it.
std::optional<std::vector<std::uint8_t>> utf8FromUtf16(std::span<const std::uint8_t> bytes,
                                                       bool bigEndian) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(bytes.size() + bytes.size() / 2);
  auto unit = [&](std::size_t i) -> std::uint32_t {
    const std::uint32_t first = bytes[i];
    const std::uint32_t second = bytes[i + 1];
    return bigEndian ? (first << 8) | second : (second << 8) | first;
  };
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    std::uint32_t c = unit(i);
    if (c == 0 || (c >= 0xDC00 && c <= 0xDFFF)) return std::nullopt;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 2 >= bytes.size()) return std::nullopt;
      const std::uint32_t low = unit(i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    appendUtf8(out, c);
  }
  return out;
}

}  // namespace

std::optional<PropertyListText> PropertyListText::of(std::span<const std::uint8_t> bytes) {
  PropertyListText text;
  text.original_ = bytes;
  const std::string_view start = asText(bytes);
  if (start.starts_with(kBinaryPropertyListMagic)) return text;
  // CoreFoundation looks for the marks in this order: UTF-32 (which no
  // reader here shares), UTF-8, then UTF-16 in either byte order.
  if (start.starts_with(std::string_view("\x00\x00\xFE\xFF", 4)) ||
      start.starts_with(std::string_view("\xFF\xFE\x00\x00", 4))) {
    return std::nullopt;
  }
  if (start.starts_with("\xEF\xBB\xBF")) {
    text.skipped_ = 3;
  } else if (start.starts_with("\xFF\xFE") || start.starts_with("\xFE\xFF")) {
    text.skipped_ = 2;
    text.converted_ = utf8FromUtf16(bytes.subspan(2), start[0] == '\xFE');
    if (!text.converted_) return std::nullopt;
  }
  return text;
}

bool PropertyListText::binary() const {
  return skipped_ == 0 && asText(original_).starts_with(kBinaryPropertyListMagic);
}

bool propertyListIsSafeToParse(const PropertyListText& text) {
  if (text.binary()) return binaryPropertyListIsSafe(text.bytes());
  return xmlPropertyListIsSafe(text.bytes(), text.encoding());
}

bool propertyListIsSafeToParse(std::span<const std::uint8_t> bytes) {
  const std::optional<PropertyListText> text = PropertyListText::of(bytes);
  return text && propertyListIsSafeToParse(*text);
}

}  // namespace uk::platform
