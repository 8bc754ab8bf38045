// The pre-check of binary ("bplist00") property lists: an iterative walk of
// the object graph from the root, each object read through a bounded cursor.

#include "platform/property_list_guard/binary_walk.h"

#include <algorithm>
#include <optional>
#include <span>

#include "platform/property_list_guard/guard.h"

namespace uk::platform {
namespace binary {

// One record per object of the table. visit checks an index against the object count before it
// uses the index here.
bool GraphWalk::run() {
  records_.assign(table_.objectCount(), Record{});
  if (!visit(table_.root(), false)) return false;
  while (!stack_.empty()) {
    Frame& top = stack_.back();
    // Every reference of the top container has been read, so its totals move into its record and
    // are charged to its parent.
    if (top.next == top.references) {
      if (!finish()) return false;
      continue;
    }
    // A dictionary's references list all of its keys first and then all of its values, so only the
    // first `keys` reads are keys. For an array, `keys` is 0.
    const bool isKey = top.next < top.keys;
    // A container's first reference starts a fresh list of key texts for that container.
    if (top.next == 0) keyTexts_.clear();
    std::uint64_t child = 0;
    if (!top.refs.readBigEndian(table_.refSize(), child)) return false;
    ++top.next;
    // Counts every reference, including repeats of a shared object. This keeps a small file that
    // points many times at one subtree from making the walk long.
    if (++referencesRead_ > kPropertyListMaxValues) return false;
    if (!visit(child, isKey)) return false;
    // Keys are strings, so no other container opens while they are read.
    if (isKey) {
      std::uint32_t& text = records_[child].text;
      if (!objects_.textOf(child, text)) return false;
      keyTexts_.push_back(text);
      // Checked once, after the last key: key texts 3, 1, 3 sort to 1, 3, 3 and fail.
      if (top.next == top.keys && !keysAreDistinct()) return false;
    }
  }
  return true;
}

bool GraphWalk::keysAreDistinct() {
  std::sort(keyTexts_.begin(), keyTexts_.end());
  return std::adjacent_find(keyTexts_.begin(), keyTexts_.end()) == keyTexts_.end();
}

bool GraphWalk::visit(std::uint64_t index, bool isKey) {
  if (index >= table_.objectCount()) return false;
  Record& record = records_[index];
  // Open means the object is still on the stack as an ancestor of the current one.
  if (record.state == State::open) return false;  // a cycle
  if (record.state == State::done) {
    // A shared object is charged to its parent again each time it is reached, from totals already
    // known, without walking it again.
    return (!isKey || objects_.isString(index)) && add(record.values, record.payload);
  }
  Object object;
  if (!table_.header(index, object)) return false;
  if (isKey && !object.isString()) return false;
  if (object.kind == kArray || object.kind == kDictionary) {
    const std::uint64_t perEntry =
        object.kind == kDictionary ? 2 * table_.refSize() : table_.refSize();
    // Dividing keeps count times entry size from overflowing, so the take below cannot fail.
    if (object.count > object.body.remaining() / perEntry) return false;
    if (stack_.size() >= kPropertyListMaxDepth) return false;
    std::span<const std::uint8_t> refs;
    object.body.take(object.count * perEntry, refs);
    record.state = State::open;
    // Built in place: a copied frame costs more than the rest of a visit.
    Frame& frame = stack_.emplace_back();
    frame.index = index;
    frame.refs = ByteCursor(refs);
    frame.references = object.kind == kDictionary ? 2 * object.count : object.count;
    frame.keys = object.kind == kDictionary ? object.count : 0;
    return true;
  }
  std::uint64_t bytes = 0;
  if (!objects_.leafIsSafe(object, bytes)) return false;
  record = {1, static_cast<std::uint32_t>(bytes), State::done, 0};
  return add(1, bytes);
}

bool GraphWalk::add(std::uint64_t values, std::uint64_t payload) {
  // No container holds the root, so nothing is charged for it.
  if (stack_.empty()) return true;
  Frame& top = stack_.back();
  addCapped(top.values, values, kPropertyListMaxValues);
  addCapped(top.payload, payload, kPropertyListMaxPayloadBytes);
  return top.values <= kPropertyListMaxValues && top.payload <= kPropertyListMaxPayloadBytes;
}

bool GraphWalk::finish() {
  // These are copied before the pop, since the frame is gone after it.
  const std::uint64_t index = stack_.back().index;
  const std::uint64_t values = stack_.back().values;
  const std::uint64_t payload = stack_.back().payload;
  stack_.pop_back();
  records_[index] = {static_cast<std::uint32_t>(values), static_cast<std::uint32_t>(payload),
                     State::done, 0};
  return add(values, payload);
}

}  // namespace binary

bool binaryPropertyListIsSafe(std::span<const std::uint8_t> bytes) {
  const std::optional<binary::Table> table = binary::Table::read(bytes);
  // The walk runs only on a table whose trailer and offset entries passed every check.
  return table && binary::GraphWalk(*table).run();
}

}  // namespace uk::platform
