// Termination requests over POSIX signals, alike on Linux and Darwin: a
// handler notes SIGTERM, SIGINT, SIGHUP and SIGQUIT and writes one byte to a
// pipe that wakes a waiting alert; a hold blocks them with pthread_sigmask.

#include "platform/posix/termination.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iterator>

#include "platform/platform.h"

namespace uk::platform {
namespace {

constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

volatile std::sig_atomic_t gRequested = 0;
// The wake pipe: read end, write end. Set once, before any handler runs.
int gWake[2] = {-1, -1};

void noteRequest(int) {
  const int saved = errno;
  gRequested = 1;
  // Non-blocking: once the pipe holds a byte, a full pipe changes nothing.
  const char byte = 0;
  [[maybe_unused]] const ssize_t wrote = write(gWake[1], &byte, 1);
  errno = saved;
}

bool closeOnExecAndNonBlocking(int descriptor) {
  const int flags = fcntl(descriptor, F_GETFL);
  return flags != -1 && fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) == 0 &&
         fcntl(descriptor, F_SETFD, FD_CLOEXEC) == 0;
}

bool catchAll() {
  // pipe2 is Linux's alone; the process has one thread here, so no child
  // can be started between pipe and fcntl.
  int ends[2];
  if (pipe(ends) != 0) return false;
  if (!closeOnExecAndNonBlocking(ends[0]) || !closeOnExecAndNonBlocking(ends[1])) {
    close(ends[0]);
    close(ends[1]);
    return false;
  }
  gWake[0] = ends[0];
  gWake[1] = ends[1];

  struct sigaction action {};
  action.sa_handler = noteRequest;
  // Interrupted calls go on where they stood (a wait for a tool, GIO's own
  // file calls); one handler at a time.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int signal : kTerminationSignals) sigaddset(&action.sa_mask, signal);
  bool caught = true;
  for (int signal : kTerminationSignals) {
    struct sigaction previous {};
    if (sigaction(signal, nullptr, &previous) != 0) {
      caught = false;
      continue;
    }
    // A parent that ignores a signal for us (nohup, a shell's background
    // job) has its way, as every program's convention is.
    if (previous.sa_handler == SIG_IGN) continue;
    if (sigaction(signal, &action, nullptr) != 0) caught = false;
  }
  return caught;
}

}  // namespace

bool catchTerminationRequests() {
  static const bool caught = catchAll();
  return caught;
}

bool terminationRequested() { return gRequested != 0; }

int terminationWakeDescriptor() { return gWake[0]; }

TerminationHold::TerminationHold() {
  sigset_t wanted;
  sigset_t before;
  sigemptyset(&wanted);
  for (int signal : kTerminationSignals) sigaddset(&wanted, signal);
  if (pthread_sigmask(SIG_BLOCK, &wanted, &before) != 0) return;
  for (unsigned i = 0; i < std::size(kTerminationSignals); ++i) {
    if (!sigismember(&before, kTerminationSignals[i])) blocked_ |= 1u << i;
  }
}

TerminationHold::~TerminationHold() {
  // A signal that came meanwhile is delivered, and noted, before this
  // returns.
  sigset_t release;
  sigemptyset(&release);
  for (unsigned i = 0; i < std::size(kTerminationSignals); ++i) {
    if ((blocked_ & (1u << i)) != 0) sigaddset(&release, kTerminationSignals[i]);
  }
  pthread_sigmask(SIG_UNBLOCK, &release, nullptr);
}

}  // namespace uk::platform
