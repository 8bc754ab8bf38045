#pragma once

// An owned file descriptor, closed when its owner goes: the one RAII type
// for descriptors in the platform files.

#include <unistd.h>

namespace uk::platform {

// Owns `fd`, or nothing when it is negative (a failed open).
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  // The descriptor, or a negative value for none.
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace uk::platform
