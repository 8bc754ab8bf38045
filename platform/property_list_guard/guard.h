#pragma once

// A bounded pre-check of property-list bytes, plain C++ run on every
// platform before the system's parser sees them (libplist on Linux,
// NSPropertyListSerialization on a Mac), so that both read the same subset:
// a list is read on a Mac only if Linux reads it, and the reverse. It refuses
// every input on which libplist 2.2.0 would crash, slow down or answer a
// value that differs from the bytes, and every input that CoreFoundation's
// readers (CFBinaryPList.c, CFPropertyList.c) refuse or read otherwise.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/property_list_limits.h"

namespace uk::platform {

// The first bytes of a binary property list.
inline constexpr std::string_view kBinaryPropertyListMagic = "bplist00";

// The text of a property list as every reader reads it. CoreFoundation tries
// the binary reader first and otherwise reads XML in the encoding that a
// leading byte order mark names, skipping the mark (encodingForXMLData and
// _CFPropertyListCreateWithData, CFPropertyList.c); libplist reads binary
// lists and UTF-8 XML only, and refuses a leading mark. The text here is what
// both read: a binary list as it is; XML after a UTF-8 mark without it; XML
// after a UTF-16 mark (either byte order) converted to UTF-8; any other bytes
// as they are.
class PropertyListText {
 public:
  // Nothing for UTF-16 that cannot be converted exactly: an odd length, a
  // lone surrogate (CoreFoundation's conversion to UTF-8 stops there) or a
  // NUL. The text refers to `bytes`, which must outlive it, unless converted.
  static std::optional<PropertyListText> of(std::span<const std::uint8_t> bytes);

  // The bytes to hand to libplist, and to check.
  std::span<const std::uint8_t> bytes() const {
    return converted_ ? std::span<const std::uint8_t>(*converted_) : original_.subspan(skipped_);
  }
  // True for a binary list.
  bool binary() const;
  // The encoding the text was read in, as an XML declaration names it:
  // "utf-8", or "utf-16" after a UTF-16 byte order mark.
  std::string_view encoding() const { return converted_ ? "utf-16" : "utf-8"; }

 private:
  std::span<const std::uint8_t> original_;
  std::size_t skipped_ = 0;  // the byte order mark's length
  std::optional<std::vector<std::uint8_t>> converted_;
};

// True when the text may be parsed: `text.bytes()` by a reader of binary
// lists and UTF-8 XML, or the original bytes by Foundation. A binary list is
// checked as binary, everything else as XML. Neither check recurses; both run
// in time and memory linear in the input.
bool propertyListIsSafeToParse(const PropertyListText& text);

// The same for the bytes of a list as they stand in its file.
bool propertyListIsSafeToParse(std::span<const std::uint8_t> bytes);

// True for XML in the subset that Foundation and libplist read alike, within
// the shared nesting limit, at most twice kPropertyListMaxValues elements and
// at most 2^26 units of libplist's entity-resolution work: an optional
// declaration (version "1.0"; no encoding, or `encoding` in any letter case),
// an optional document type without an internal subset, <plist> (with at most a version), then
// exactly one object of the property-list elements, none with attributes, with only white space and
// comments between them; in <key> and <string> text the five predefined
// entities, character references ("&#ddd;", "&#xhhh;") to characters other
// than NUL and CDATA sections; well-formed <integer>, <real>, <date> and
// <data>. The text must be valid UTF-8 without U+FEFF in any key or string,
// and no dictionary may hold the key "CF$UID" alone. A key repeated in a
// dictionary is read by both with its last value. Anything else, including
// other processing instructions, is refused.
bool xmlPropertyListIsSafe(std::span<const std::uint8_t> bytes,
                           std::string_view encoding = "utf-8");

// True for a "bplist00" list that passes every check of CoreFoundation's
// binary reader on its trailer and offset table (the table ends at the
// trailer, every entry points before it, references and offsets are wide
// enough), whose object references form no cycle and stay inside the object
// table, whose strings hold no NUL and no U+FEFF and are well-formed UTF-16
// or 7-bit ASCII, whose dictionaries hold no key text twice (CoreFoundation
// keeps the first value, libplist the last), without sets, UIDs or nulls, and
// that expands within the shared limits of nesting, values and string and
// data bytes.
bool binaryPropertyListIsSafe(std::span<const std::uint8_t> bytes);

}  // namespace uk::platform
