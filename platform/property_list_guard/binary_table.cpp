// The trailer and offset table of binary property lists, checked by the rules
// of CoreFoundation's reader, and the headers of the objects they locate.

#include "platform/property_list_guard/binary_table.h"

#include "platform/property_list_guard/guard.h"
#include "platform/property_list_limits.h"

namespace uk::platform::binary {
namespace {

constexpr std::size_t kTrailerSize = 32;

}  // namespace

std::optional<Table> Table::read(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kBinaryPropertyListMagic.size() + kTrailerSize) return std::nullopt;
  Table table;
  ByteCursor trailer(bytes.last(kTrailerSize));
  std::uint8_t offsetSize = 0;
  std::uint8_t refSize = 0;
  std::uint64_t objectCount = 0;
  std::uint64_t tableOffset = 0;
  if (!trailer.skip(6) || !trailer.read(offsetSize) || !trailer.read(refSize) ||
      !trailer.readBigEndian(8, objectCount) || !trailer.readBigEndian(8, table.root_) ||
      !trailer.readBigEndian(8, tableOffset)) {
    return std::nullopt;
  }
  if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8) return std::nullopt;
  if (objectCount == 0 || objectCount > kPropertyListMaxValues || table.root_ >= objectCount) {
    return std::nullopt;
  }
  // The rules of CoreFoundation's __CFBinaryPlistGetTopLevelInfo: at least
  // one byte of objects, an offset table that ends exactly where the
  // trailer begins, references wide enough to number every object, and
  // offsets wide enough to reach the offset table's own start.
  const std::uint64_t end = bytes.size() - kTrailerSize;
  if (tableOffset <= kBinaryPropertyListMagic.size() || tableOffset >= end) return std::nullopt;
  if (objectCount > (end - tableOffset) / offsetSize) return std::nullopt;
  if (tableOffset + objectCount * offsetSize != end) return std::nullopt;
  if (refSize < 8 && (std::uint64_t{1} << (8 * refSize)) <= objectCount) return std::nullopt;
  if (offsetSize < 8 && (std::uint64_t{1} << (8 * offsetSize)) <= tableOffset) {
    return std::nullopt;
  }
  table.offsetSize_ = offsetSize;
  table.refSize_ = refSize;
  table.objectCount_ = objectCount;
  table.objects_ = bytes.first(static_cast<std::size_t>(tableOffset));
  table.offsets_ = bytes.subspan(static_cast<std::size_t>(tableOffset),
                                 static_cast<std::size_t>(objectCount * offsetSize));
  // Every entry, used or not, points before the offset table
  // (__CFBinaryPlistGetTopLevelInfo checks them all before any walk).
  ByteCursor entries(table.offsets_);
  for (std::uint64_t i = 0; i < objectCount; ++i) {
    std::uint64_t offset = 0;
    if (!entries.readBigEndian(offsetSize, offset) || offset >= tableOffset) return std::nullopt;
  }
  return table;
}

bool Table::header(std::uint64_t index, Object& object) const {
  ByteCursor entry = ByteCursor(offsets_).at(index * offsetSize_);
  std::uint64_t offset = 0;
  if (!entry.readBigEndian(offsetSize_, offset)) return false;
  if (offset < kBinaryPropertyListMagic.size()) return false;
  object.body = ByteCursor(objects_).at(offset);
  std::uint8_t marker = 0;
  if (!object.body.read(marker)) return false;
  object.kind = marker >> 4;
  object.low = marker & 0x0F;
  object.count = object.low;
  const bool counted = object.kind == kData || object.kind == kAsciiString ||
                       object.kind == kUtf16String || object.kind == kArray ||
                       object.kind == kDictionary;
  if (counted && object.low == 0x0F) {
    // The count follows as an integer object of 1, 2, 4 or 8 bytes.
    std::uint8_t countMarker = 0;
    if (!object.body.read(countMarker)) return false;
    if ((countMarker >> 4) != kInteger || (countMarker & 0x0F) > 3) return false;
    if (!object.body.readBigEndian(std::size_t{1} << (countMarker & 0x0F), object.count)) {
      return false;
    }
  }
  return true;
}

}  // namespace uk::platform::binary
