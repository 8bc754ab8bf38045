#pragma once

// The checks of single objects of a binary property list: the leaves, the
// text of strings used as keys, and the bytes the checks may scan in all.

#include <cstdint>
#include <string>
#include <unordered_map>

#include "platform/property_list_guard/binary_table.h"

namespace uk::platform::binary {

// Adds with saturation just above the limit, so sums never wrap.
inline void addCapped(std::uint64_t& total, std::uint64_t amount, std::uint64_t limit) {
  total = (amount > limit || total + amount > limit) ? limit + 1 : total + amount;
}

// Checks the objects of one table, charging every byte it scans against
// kPropertyListMaxPayloadBytes, so that overlapping objects cannot make the
// check itself slow. Once the charge passes the limit, every check fails.
class ObjectChecks {
 public:
  // `table` must outlive the checks.
  explicit ObjectChecks(const Table& table) : table_(table) {}

  // Checks a leaf object (neither array nor dictionary) and gives its payload
  // size in `bytes`. False for a kind outside the shared subset, a malformed
  // or truncated body, text no reader reads alike, or a spent charge.
  bool leafIsSafe(Object& object, std::uint64_t& bytes);

  // A number shared by every string object of the same text, ASCII and
  // UTF-16 alike, so that a dictionary can tell two keys of one text apart
  // from two keys that only share an object. Zero stands for "not yet known":
  // `text` is kept when not zero, and set otherwise. False, and `text` left
  // as it was, when object `index` is no string, runs out, or the charge is
  // spent.
  bool textOf(std::uint64_t index, std::uint32_t& text);

  // True when object `index` has a readable header and is a string.
  bool isString(std::uint64_t index) const;

 private:
  // Counts bytes about to be scanned; false once the total passes the limit.
  bool scan(std::uint64_t bytes);

  const Table& table_;
  std::uint64_t scanned_ = 0;
  std::unordered_map<std::string, std::uint32_t> texts_;
};

}  // namespace uk::platform::binary
