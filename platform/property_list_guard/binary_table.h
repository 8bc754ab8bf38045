#pragma once

// The trailer and offset table of a binary ("bplist00") property list, read
// and checked before any object is, and the lookup of an object's header by
// its index.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/property_list_guard/byte_cursor.h"

namespace uk::platform::binary {

// The kinds of object, from the high nibble of an object's marker.
enum Kind : std::uint8_t {
  kSimple = 0x0,
  kInteger = 0x1,
  kReal = 0x2,
  kDate = 0x3,
  kData = 0x4,
  kAsciiString = 0x5,
  kUtf16String = 0x6,
  kArray = 0xA,
  kDictionary = 0xD,
};

// An object's marker and count, with a cursor at its body.
struct Object {
  std::uint8_t kind = 0;
  std::uint8_t low = 0;     // the marker's low nibble
  std::uint64_t count = 0;  // bytes, UTF-16 units or entries
  ByteCursor body;          // from the body to the end of the object area

  bool isString() const { return kind == kAsciiString || kind == kUtf16String; }
};

// The trailer's sizes, counts and offsets, each inside the file: objects lie
// between the magic and the offset table, which ends at the trailer.
class Table {
 public:
  // The table of `bytes`, which must outlive it. Nothing when the bytes are
  // too short for the magic and a trailer, or when the trailer or any entry of
  // the offset table breaks a rule of CoreFoundation's binary reader.
  static std::optional<Table> read(std::span<const std::uint8_t> bytes);

  std::uint64_t objectCount() const { return objectCount_; }
  // The index of the top object, below objectCount().
  std::uint64_t root() const { return root_; }
  // The width of an object reference, 1 to 8 bytes.
  std::size_t refSize() const { return refSize_; }

  // The marker and count of object `index` (below objectCount()), each byte
  // inside the object area. False when the object starts inside the magic,
  // or its marker or count runs past the offset table or is malformed.
  bool header(std::uint64_t index, Object& object) const;

 private:
  Table() = default;

  std::span<const std::uint8_t> objects_;  // from the start to the offset table
  std::span<const std::uint8_t> offsets_;  // the offset table
  std::size_t offsetSize_ = 0;
  std::size_t refSize_ = 0;
  std::uint64_t objectCount_ = 0;
  std::uint64_t root_ = 0;
};

}  // namespace uk::platform::binary
