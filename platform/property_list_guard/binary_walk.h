#pragma once

// The walk of a binary property list's object graph from its root.

#include <cstdint>
#include <vector>

#include "platform/property_list_guard/binary_objects.h"
#include "platform/property_list_guard/binary_table.h"
#include "platform/property_list_limits.h"

namespace uk::platform::binary {

// An iterative walk from the root that checks every object it reaches once,
// and counts each shared object's expansion again at every use.
class GraphWalk {
 public:
  // `table` must outlive the walk.
  explicit GraphWalk(const Table& table) : table_(table), objects_(table) {}

  // True when the graph has no cycle and every reference stays inside the
  // table, each leaf passes its check, each key is a string and no dictionary
  // holds one key text twice, and the graph expands within the limits of
  // nesting, values and string and data bytes. False at the first failure.
  bool run();

 private:
  // As wide as the counts beside it, so that a table of records has no
  // padding and clears like plain memory.
  enum class State : std::uint32_t { unseen, open, done };

  // What the walk knows of one object of the table. The counts stop just
  // above the limits, so 32 bits hold them.
  struct Record {
    std::uint32_t values = 0;   // values it expands to, itself included
    std::uint32_t payload = 0;  // string and data bytes it expands to
    State state = State::unseen;
    std::uint32_t text = 0;  // for a string used as a key: see ObjectChecks::textOf
  };
  static_assert(kPropertyListMaxValues < UINT32_MAX && kPropertyListMaxPayloadBytes < UINT32_MAX);

  // A container being walked: its references are read one at a time.
  struct Frame {
    std::uint64_t index = 0;
    ByteCursor refs;
    std::uint64_t references = 0;  // all references: keys, then values
    std::uint64_t keys = 0;
    std::uint64_t next = 0;
    std::uint64_t values = 1;  // this container and everything below it
    std::uint64_t payload = 0;
  };

  // Checks object `index`, reached as a key or a value: opens a container,
  // or checks a leaf and adds it to its container. False when the index is
  // outside the table, the object is open (a cycle), a key is no string, the
  // nesting is too deep, or a check or a limit fails.
  bool visit(std::uint64_t index, bool isKey);

  // True when no two keys of the dictionary just read share a text: a
  // repeated key keeps its first value in CoreFoundation (the binary reader
  // builds dictionaries with __CFDictionaryCreateTransfer) and its last in
  // libplist, so neither reading may decide.
  bool keysAreDistinct();

  // Adds a finished child's expansion to the open container, if any; false
  // when that passes the limits of values or bytes.
  bool add(std::uint64_t values, std::uint64_t payload);

  // Closes the innermost container and adds its expansion to its parent;
  // false as add is.
  bool finish();

  const Table& table_;
  ObjectChecks objects_;
  std::vector<Record> records_;
  std::vector<Frame> stack_;
  std::uint64_t referencesRead_ = 0;
  std::vector<std::uint32_t> keyTexts_;  // of the dictionary whose keys are read
};

}  // namespace uk::platform::binary
