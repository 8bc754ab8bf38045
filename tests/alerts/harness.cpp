/*
 * Starts the alert driver, and one Xvfb server per test process, on behalf of the alert tests.
 * Every driver start goes through a GSubprocessLauncher that hands the child the write end of a
 * pipe as descriptor 3; the driver writes its answer line there, and readLine and parseAnswer turn
 * the line into a number. The runDriver functions run the driver without a display (input fed
 * through a pipe, an unwritable standard output, a pseudo-terminal, or a signal at the prompt) and
 * fill in a TerminalRun. XServer::shared starts Xvfb once, and DriverOnDisplay runs the driver on
 * it, with xdotool finding windows and sending keys; its calls are used in the order
 * waitForFocusedWindow, answer, finish.
 */
#include "harness.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixinputstream.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace uk::test {
namespace {

// Long enough for a loaded machine; only a hung child ever reaches it.
constexpr int kDeadlineMilliseconds = 60'000;

// A unique_ptr deleter that drops one GObject reference, so launchers and subprocesses are
// released on every early return.
struct GObjectDeleter {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter>;

// Takes ownership of a GError so that its message can be streamed and the error freed in one
// expression.
struct GErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

// Owns a descriptor and closes it on destruction; -1 means that none is held.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

// The pointers point into `arguments`, ending in the null that spawnv needs, and stay valid only
// while `arguments` lives; argv(driverCommand(...)).data() works because the temporaries last to
// the end of the full expression.
std::vector<const char*> argv(const std::vector<std::string>& arguments) {
  std::vector<const char*> result;
  for (const std::string& argument : arguments) result.push_back(argument.c_str());
  result.push_back(nullptr);
  return result;
}

// UK_ALERT_DRIVER is the driver's path, given at build time; it becomes the child's argv[0].
std::vector<std::string> driverCommand(const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {UK_ALERT_DRIVER};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

// A pipe whose read end stays here; the write end goes to a child as
// descriptor `childFd` through the launcher, which closes it when freed.
int pipeToChild(GSubprocessLauncher* launcher, int childFd) {
  int fds[2];
  // O_CLOEXEC keeps both ends out of any other child; only the launcher places the write end, at
  // childFd, in its own child. When pipe2 fails, -1 comes back and nothing is handed over.
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  // From here the launcher owns fds[1] and closes its copy when freed.
  g_subprocess_launcher_take_fd(launcher, fds[1], childFd);
  return fds[0];
}

// Reads up to a line break or the end; false when the deadline passes first.
bool readLine(int fd, std::string& line) {
  // Reads one byte at a time so that nothing past the line break is taken. End of file or a read
  // error also returns true with what was read, so a driver that ended without writing gives an
  // empty line.
  line.clear();
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kDeadlineMilliseconds) <= 0) return false;
    char c;
    if (read(fd, &c, 1) <= 0 || c == '\n') return true;
    line.push_back(c);
  }
}

// The whole text must be a decimal number: "1000" gives 1000, while "" or "1000x" gives nothing.
std::optional<long> parseAnswer(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0') return std::nullopt;
  return value;
}

// The static's initialiser runs once per process, however many helpers call this.
void ignoreSigpipe() {
  // A child that stops reading must not end the test process.
  static const bool done = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)done;
}

// GTK in children: no accessibility bus, and no leak report for the
// libraries' process-lifetime caches under LeakSanitizer.
void setGtkChildEnvironment(GSubprocessLauncher* launcher, const std::string& display) {
  // The same environment the dialog fixture sets for itself: the test server's display, X11 only,
  // no accessibility bridge.
  g_subprocess_launcher_setenv(launcher, "DISPLAY", display.c_str(), TRUE);
  g_subprocess_launcher_unsetenv(launcher, "WAYLAND_DISPLAY");
  g_subprocess_launcher_setenv(launcher, "NO_AT_BRIDGE", "1", TRUE);
  g_subprocess_launcher_setenv(launcher, "GDK_BACKEND", "x11", TRUE);
}

// A launcher for the alert driver without a display.
GObjectPtr<GSubprocessLauncher> launcherWithoutDisplay(GSubprocessFlags flags) {
  // DISPLAY and WAYLAND_DISPLAY are removed whatever the test's environment holds, so the driver
  // finds no display to open.
  GObjectPtr<GSubprocessLauncher> launcher(g_subprocess_launcher_new(flags));
  g_subprocess_launcher_unsetenv(launcher.get(), "DISPLAY");
  g_subprocess_launcher_unsetenv(launcher.get(), "WAYLAND_DISPLAY");
  return launcher;
}

// Starts the alert driver from `launcher` with its answer pipe (kept in
// `answer`) on descriptor 3, then frees the launcher, so that only the child
// holds what was handed to it. Nothing, and a test failure, where it cannot
// start.
GObjectPtr<GSubprocess> startDriver(GObjectPtr<GSubprocessLauncher> launcher,
                                    const std::vector<std::string>& arguments, Fd& answer) {
  // The pipe must exist before the spawn so that the child inherits it.
  answer.fd = pipeToChild(launcher.get(), 3);
  GError* error = nullptr;
  GObjectPtr<GSubprocess> process(
      g_subprocess_launcher_spawnv(launcher.get(), argv(driverCommand(arguments)).data(), &error));
  // Freeing the launcher closes its copies of the handed descriptors, so once the child closes its
  // own, the reads here see end of file instead of waiting out the deadline.
  launcher.reset();
  // The temporary GErrorPtr frees the error after its message has been streamed.
  if (!process) ADD_FAILURE() << "cannot start the alert driver: " << GErrorPtr(error)->message;
  return process;
}

// Appends what the driver writes to `fd` to run.output until it ends or the
// deadline passes (then it is forced to end), calling `atPrompt` once, as
// soon as `prompt` has been written.
template <typename AtPrompt>
void readOutput(GSubprocess* process, int fd, const std::string& prompt, AtPrompt atPrompt,
                TerminalRun& run) {
  bool prompted = false;
  for (;;) {
    // Checked against everything gathered so far, so a prompt that is split across two reads is
    // still found, and atPrompt runs only once.
    if (!prompted && run.output.find(prompt) != std::string::npos) {
      prompted = true;
      atPrompt();
    }
    pollfd p{fd, POLLIN, 0};
    // A timeout or a poll error counts as a hung driver: it is forced to end, and the caller's
    // wait then returns.
    if (poll(&p, 1, kDeadlineMilliseconds) <= 0) {
      ADD_FAILURE() << "the alert driver neither wrote nor ended";
      g_subprocess_force_exit(process);
      break;
    }
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    // End of file, or EIO on a terminal whose other side has gone, ends the loop.
    if (n <= 0) break;
    run.output.append(buffer, static_cast<std::size_t>(n));
  }
}

// Records how the driver, which has ended, ended and what it answered.
void recordEnd(GSubprocess* process, const Fd& answer, TerminalRun& run) {
  // Only an exit with status 0 counts; an end by a signal does not.
  run.exitedNormally =
      g_subprocess_get_if_exited(process) && g_subprocess_get_exit_status(process) == 0;
  std::string line;
  // The answer stays empty when nothing readable arrived or the line is not a number.
  if (readLine(answer.fd, line)) run.answer = parseAnswer(line);
}

}  // namespace

std::string artifactsDirectory() {
  const std::string directory = UK_ARTIFACTS_DIR;
  // Created on every call; an existing directory is left as it is.
  g_mkdir_with_parents(directory.c_str(), 0755);
  return directory;
}

TerminalRun runDriverWithoutDisplay(const std::vector<std::string>& arguments,
                                    const std::string& input) {
  ignoreSigpipe();
  TerminalRun run;
  Fd answer;
  // Both standard input and output are piped so that communicate can feed `input` and collect what
  // the driver prints.
  GObjectPtr<GSubprocess> process =
      startDriver(launcherWithoutDisplay(GSubprocessFlags(G_SUBPROCESS_FLAGS_STDIN_PIPE |
                                                          G_SUBPROCESS_FLAGS_STDOUT_PIPE)),
                  arguments, answer);
  if (!process) return run;
  GBytes* in = g_bytes_new(input.data(), input.size());
  GBytes* out = nullptr;
  GError* error = nullptr;
  // Writes all of the input, closes standard input, reads the output to its end and waits for the
  // child, so the driver has ended before recordEnd.
  const bool talked = g_subprocess_communicate(process.get(), in, nullptr, &out, nullptr, &error);
  g_bytes_unref(in);
  if (!talked) {
    ADD_FAILURE() << "talking to the alert driver: " << GErrorPtr(error)->message;
    return run;
  }
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(out, &size));
  // An empty output may come with null data; the size is then 0.
  run.output.assign(data ? data : "", size);
  g_bytes_unref(out);
  recordEnd(process.get(), answer, run);
  return run;
}

TerminalRun runDriverWithUnwritableOutput(const std::vector<std::string>& arguments,
                                          const std::string& input, UnwritableOutput output) {
  ignoreSigpipe();
  TerminalRun run;
  GObjectPtr<GSubprocessLauncher> launcher = launcherWithoutDisplay(G_SUBPROCESS_FLAGS_STDIN_PIPE);
  int outFd = -1;
  // Every write to /dev/full fails with ENOSPC; the other choice, a pipe whose reader is closed,
  // fails with EPIPE, and the driver ignores SIGPIPE.
  if (output == UnwritableOutput::fullDevice) {
    outFd = open("/dev/full", O_WRONLY | O_CLOEXEC);
  } else {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) == 0) {
      close(fds[0]);  // the reader is gone before anything is written
      outFd = fds[1];
    }
  }
  if (outFd < 0) {
    ADD_FAILURE() << "no unwritable output: " << std::strerror(errno);
    return run;
  }
  // The launcher takes outFd and closes its copy when it is freed in startDriver.
  g_subprocess_launcher_take_stdout_fd(launcher.get(), outFd);
  Fd answer;
  GObjectPtr<GSubprocess> process = startDriver(std::move(launcher), arguments, answer);
  if (!process) return run;
  GBytes* in = g_bytes_new(input.data(), input.size());
  GError* error = nullptr;
  // No output buffer: standard output is not a pipe here.
  const bool talked =
      g_subprocess_communicate(process.get(), in, nullptr, nullptr, nullptr, &error);
  g_bytes_unref(in);
  if (!talked) {
    ADD_FAILURE() << "talking to the alert driver: " << GErrorPtr(error)->message;
    return run;
  }
  recordEnd(process.get(), answer, run);
  return run;
}

TerminalRun runDriverOnTerminal(const std::vector<std::string>& arguments,
                                const std::string& prompt, const std::string& typed) {
  TerminalRun run;
  // grantpt and unlockpt must succeed before the other side can be opened by name.
  Fd terminal{posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)};
  if (terminal.fd < 0 || grantpt(terminal.fd) != 0 || unlockpt(terminal.fd) != 0) {
    ADD_FAILURE() << "no pseudo-terminal";
    return run;
  }
  // O_NOCTTY keeps the test process from taking the terminal as its controlling terminal.
  const int side = open(ptsname(terminal.fd), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (side < 0) {
    ADD_FAILURE() << "cannot open the pseudo-terminal's other side";
    return run;
  }
  GObjectPtr<GSubprocessLauncher> launcher = launcherWithoutDisplay(G_SUBPROCESS_FLAGS_NONE);
  // Standard output gets a duplicate and standard input the original, so the launcher owns both
  // and closes them when freed.
  g_subprocess_launcher_take_stdout_fd(launcher.get(), fcntl(side, F_DUPFD_CLOEXEC, 0));
  g_subprocess_launcher_take_stdin_fd(launcher.get(), side);
  Fd answer;
  // Once started, only the child holds the terminal's other side.
  GObjectPtr<GSubprocess> process = startDriver(std::move(launcher), arguments, answer);
  if (!process) return run;
  // What the terminal shows, until the child has gone (EIO).
  readOutput(
      process.get(), terminal.fd, prompt,
      [&] {
        // Typed only once the prompt has appeared, as a person at the terminal would.
        if (write(terminal.fd, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) {
          ADD_FAILURE() << "cannot type into the terminal";
        }
      },
      run);
  // Reaps the child after its output ends, so that its exit status can be read.
  g_subprocess_wait(process.get(), nullptr, nullptr);
  recordEnd(process.get(), answer, run);
  return run;
}

TerminalRun runDriverSignalledAtPrompt(const std::vector<std::string>& arguments,
                                       const std::string& prompt, int signal) {
  ignoreSigpipe();
  TerminalRun run;
  Fd answer;
  GObjectPtr<GSubprocess> process =
      startDriver(launcherWithoutDisplay(GSubprocessFlags(G_SUBPROCESS_FLAGS_STDIN_PIPE |
                                                          G_SUBPROCESS_FLAGS_STDOUT_PIPE)),
                  arguments, answer);
  if (!process) return run;
  // The stdout pipe's raw descriptor is polled and read directly, like the terminal's.
  const int out =
      g_unix_input_stream_get_fd(G_UNIX_INPUT_STREAM(g_subprocess_get_stdout_pipe(process.get())));
  readOutput(
      process.get(), out, prompt, [&] { g_subprocess_send_signal(process.get(), signal); }, run);
  // Standard input is still open: only the signal can have ended the wait.
  g_subprocess_wait(process.get(), nullptr, nullptr);
  recordEnd(process.get(), answer, run);
  return run;
}

XServer* XServer::shared() {
  // The lambda runs once per process; every later call returns its result, including null after a
  // failure, when each call adds a test failure.
  static XServer* server = [] {
    ignoreSigpipe();
    auto candidate = std::unique_ptr<XServer>(new XServer);
    GObjectPtr<GSubprocessLauncher> launcher(g_subprocess_launcher_new(
        GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE)));
    // The server picks the first free display number and writes it here.
    // Without -noreset it resets whenever its last client leaves, and a client
    // that connects meanwhile (a driver starting just as xdotool ends) fails.
    Fd number{pipeToChild(launcher.get(), 3)};
    GError* error = nullptr;
    candidate->process_ =
        g_subprocess_launcher_spawn(launcher.get(), &error, "Xvfb", "-displayfd", "3", "-screen",
                                    "0", "1024x768x24", "-nolisten", "tcp", "-noreset", nullptr);
    // Freeing the launcher leaves the write end only in Xvfb, so readLine sees end of file if the
    // server exits before writing a number.
    launcher.reset();
    if (!candidate->process_) {
      ADD_FAILURE() << "cannot start Xvfb: " << GErrorPtr(error)->message;
      return static_cast<XServer*>(nullptr);
    }
    std::string line;
    if (!readLine(number.fd, line) || line.empty()) {
      ADD_FAILURE() << "Xvfb did not start";
      return static_cast<XServer*>(nullptr);
    }
    // The display name, e.g. ":99" from a line reading "99".
    candidate->display_ = ":" + line;
    // Destroyed at exit, which runs the destructor and stops Xvfb.
    static std::unique_ptr<XServer> owner = std::move(candidate);  // stopped at exit
    return owner.get();
  }();
  if (!server) ADD_FAILURE() << "no X server";
  return server;
}

XServer::~XServer() {
  if (!process_) return;
  // SIGTERM, then a wait, so that no server outlives the tests.
  g_subprocess_send_signal(process_, SIGTERM);
  g_subprocess_wait(process_, nullptr, nullptr);
  g_object_unref(process_);
}

// Gives xdotool's output only when it exits successfully; it gives nothing on a failed start, a
// failed read or a non-zero exit, which the tests take as "no window found".
std::optional<std::string> XServer::xdotool(const std::vector<std::string>& arguments) const {
  GObjectPtr<GSubprocessLauncher> launcher(
      g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE));
  g_subprocess_launcher_setenv(launcher.get(), "DISPLAY", display_.c_str(), TRUE);
  std::vector<std::string> command = {"xdotool"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  GError* error = nullptr;
  GObjectPtr<GSubprocess> process(
      g_subprocess_launcher_spawnv(launcher.get(), argv(command).data(), &error));
  if (!process) {
    ADD_FAILURE() << "cannot run xdotool: " << GErrorPtr(error)->message;
    return std::nullopt;
  }
  gchar* out = nullptr;
  if (!g_subprocess_communicate_utf8(process.get(), nullptr, nullptr, &out, nullptr, &error)) {
    GErrorPtr owned(error);
    return std::nullopt;
  }
  std::string text = out ? out : "";
  g_free(out);
  if (!g_subprocess_get_successful(process.get())) return std::nullopt;
  return text;
}

// Saves the root window as a PNG in the artifacts directory with ImageMagick's import; true only
// when import exits with 0.
bool XServer::screenshot(const std::string& name) const {
  const std::string file = artifactsDirectory() + "/" + name + ".png";
  GError* error = nullptr;
  GObjectPtr<GSubprocess> process(g_subprocess_new(G_SUBPROCESS_FLAGS_NONE, &error, "import",
                                                   "-display", display_.c_str(), "-window", "root",
                                                   file.c_str(), nullptr));
  if (!process) {
    GErrorPtr owned(error);
    return false;
  }
  return g_subprocess_wait_check(process.get(), nullptr, nullptr);
}

bool XServer::closeWindow(unsigned long window) const {
  return x11::sendDeleteWindow(display_, window);
}

unsigned long XServer::focusedWindow() const { return x11::inputFocus(display_); }

// Unlike the runs without a display, the driver gets the server's display and a standard input
// pipe, which stays open for --hold until finish closes it.
DriverOnDisplay::DriverOnDisplay(const XServer& server, const std::vector<std::string>& arguments)
    : server_(server) {
  GObjectPtr<GSubprocessLauncher> launcher(
      g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDIN_PIPE));
  setGtkChildEnvironment(launcher.get(), server.display());
  answerFd_ = pipeToChild(launcher.get(), 3);
  GError* error = nullptr;
  process_ =
      g_subprocess_launcher_spawnv(launcher.get(), argv(driverCommand(arguments)).data(), &error);
  if (!process_) ADD_FAILURE() << "cannot start the alert driver: " << GErrorPtr(error)->message;
}

DriverOnDisplay::~DriverOnDisplay() {
  if (process_) {
    // Only a driver that was never answered is still running here.
    g_subprocess_force_exit(process_);
    g_subprocess_wait(process_, nullptr, nullptr);
    g_object_unref(process_);
  }
  if (answerFd_ >= 0) close(answerFd_);
}

unsigned long DriverOnDisplay::waitForFocusedWindow(const std::string& title) {
  if (!process_) return 0;
  // g_get_monotonic_time counts microseconds: 60'000 ms × 1000 = 60'000'000 µs.
  const gint64 deadline = g_get_monotonic_time() + kDeadlineMilliseconds * gint64{1000};
  while (g_get_monotonic_time() < deadline) {
    pollfd p{answerFd_, POLLIN, 0};
    // A poll with no timeout that reads nothing: a readable answer pipe means the driver already
    // wrote or ended, so no window is coming.
    if (poll(&p, 1, 0) > 0) return 0;  // the driver answered or ended already
    if (std::optional<std::string> found =
            server_.xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"})) {
      // xdotool prints one window id per line; strtoul reads the first, and text that is not a
      // number gives 0, which is skipped.
      const unsigned long window = std::strtoul(found->c_str(), nullptr, 10);
      // The window must also hold the input focus, so that the keys sent next reach it.
      if (window != 0 && server_.focusedWindow() == window) return window;
    }
    // Tries again every 50 ms until the deadline.
    g_usleep(50'000);
  }
  return 0;
}

std::optional<long> DriverOnDisplay::answer() {
  std::string line;
  if (answerFd_ < 0 || !readLine(answerFd_, line)) return std::nullopt;
  std::optional<long> answer = parseAnswer(line);
  // Tells finish whether the driver ends by itself or has to be forced.
  answered_ = answer.has_value();
  return answer;
}

bool DriverOnDisplay::signal(int number) {
  if (!process_) return false;
  g_subprocess_send_signal(process_, number);
  return true;
}

bool DriverOnDisplay::finish() {
  if (!process_) return false;
  // A forced end cannot count as a normal exit, so finish returns false for a driver that never
  // answered.
  if (!answered_) g_subprocess_force_exit(process_);
  // Closing standard input ends a --hold driver's read loop, letting it return 0.
  g_output_stream_close(g_subprocess_get_stdin_pipe(process_), nullptr, nullptr);
  g_subprocess_wait(process_, nullptr, nullptr);
  const bool exitedNormally =
      g_subprocess_get_if_exited(process_) && g_subprocess_get_exit_status(process_) == 0;
  g_object_unref(process_);
  // Cleared so that the destructor does not wait on or release the process again.
  process_ = nullptr;
  return exitedNormally;
}

}  // namespace uk::test
