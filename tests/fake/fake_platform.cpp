/*
 * Serves the platform calls from one process-wide World. Each fake call appends an event string to
 * world().events, reads the scripted fields (items, tools, running, resolvedFolders, trashError,
 * answerAlert) and, for trashing and tool runs, changes the tree or records a ToolRun. The World
 * lives in a function-local unique_ptr, and resetWorld swaps in a fresh one, so a World& taken
 * before a reset refers to a destroyed object afterwards. Tools run synchronously inside
 * launchAndReturnError, so waitUntilExit has nothing left to do. The tree helpers key items by
 * full path text and treat every key that starts with the path plus a slash as lying below that
 * path.
 */
#include "fake/fake_platform.h"

#include <memory>

namespace uk::fake {
namespace {

// The World is made on first use. Handing out the owning pointer by reference lets resetWorld
// replace the object in place.
std::unique_ptr<World>& current() {
  static std::unique_ptr<World> instance = std::make_unique<World>();
  return instance;
}

// Puts one space before each argument, so "/usr/bin/codesign" with {"--verify", "x"} gives
// "/usr/bin/codesign --verify x". An argument that holds spaces reads the same as several
// arguments, and toolRuns keeps the exact list.
std::string joined(const std::string& path, const std::vector<std::string>& arguments) {
  std::string text = path;
  for (const std::string& argument : arguments) text += " " + argument;
  return text;
}

// Escapes only &, < and >. Its output goes only into element text, never into an attribute, so
// quotes can stay as they are.
std::string escapeXml(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

World& world() { return *current(); }
void resetWorld() { current() = std::make_unique<World>(); }

void World::addDirectory(const std::string& path, std::uint64_t inode) {
  Item item;
  item.type = platform::kNSFileTypeDirectory;
  // An inode of 0 means "take the next from the counter". An explicit inode leaves the counter
  // where it is, so it may equal one handed out later.
  item.inode = inode ? inode : nextInode++;
  // Assignment replaces any item already at this path but keeps the items below it.
  items[path] = std::move(item);
}

void World::addFile(const std::string& path, std::vector<std::uint8_t> contents) {
  Item item;
  item.type = platform::kNSFileTypeRegular;
  // Every file gets a fresh inode from the counter, even when it replaces an item at the same
  // path.
  item.inode = nextInode++;
  item.contents = std::move(contents);
  items[path] = std::move(item);
}

void World::addFile(const std::string& path, const std::string& contents) {
  addFile(path, std::vector<std::uint8_t>(contents.begin(), contents.end()));
}

void World::addItem(const std::string& path, std::string type) {
  Item item;
  item.type = std::move(type);
  item.inode = nextInode++;
  items[path] = std::move(item);
}

// Matches on the path plus a slash, so removing "/A/Kellix.app" keeps "/A/Kellix.app2" while it
// drops "/A/Kellix.app/Contents".
void World::remove(const std::string& path) {
  std::erase_if(items, [&](const auto& entry) {
    return entry.first == path || entry.first.starts_with(path + "/");
  });
}

void World::move(const std::string& from, const std::string& to) {
  // Copies the subtree under rebased keys before erasing the source. For example, moving "/A/x" to
  // "/T/x" turns "/A/x/y" into "/T/x/y". std::map::merge does not overwrite, so an item already at
  // a destination key stays as it was.
  std::map<std::string, Item> moved;
  for (const auto& [path, item] : items) {
    if (path == from || path.starts_with(from + "/")) moved[to + path.substr(from.size())] = item;
  }
  remove(from);
  items.merge(moved);
}

std::string World::addBundle(const std::string& folder, const std::string& plist) {
  // Only the folder itself is made. Its parents must already be in the tree for probes of them to
  // succeed.
  if (!items.contains(folder)) addDirectory(folder);
  const std::string bundle = folder + "/Kellix.app";
  addDirectory(bundle);
  addDirectory(bundle + "/Contents");
  addDirectory(bundle + "/Contents/MacOS");
  addFile(bundle + "/Contents/MacOS/Kellix", std::string("\x7f"
                                                         "ELF"));
  addFile(bundle + "/Contents/Info.plist", plist);
  return bundle;
}

std::vector<std::string> World::eventsOf(const std::string& kind) const {
  std::vector<std::string> out;
  for (const std::string& event : events) {
    // The kind is matched with a trailing space, so eventsOf("run") skips "running ID" events and
    // gives "P A1 A2" for "run P A1 A2".
    if (event.starts_with(kind + " ")) out.push_back(event.substr(kind.size() + 1));
  }
  return out;
}

std::string infoPlist(const std::map<std::string, std::string>& strings) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n<dict>\n";
  // The entries come out in the map's sorted key order, and a key can appear only once. Tests that
  // need duplicates or other value types build the text by hand.
  for (const auto& [key, value] : strings) {
    text += "  <key>" + escapeXml(key) + "</key>\n  <string>" + escapeXml(value) + "</string>\n";
  }
  text += "</dict>\n</plist>\n";
  return text;
}

std::string genuineInfoPlist() {
  return infoPlist({{"CFBundleIdentifier", "test.kellix.Archiver"},
                    {"CFBundleExecutable", "Kellix"},
                    {"CFBundlePackageType", "APPL"},
                    {"CFBundleName", "Kellix"}});
}

}  // namespace uk::fake

// ---------------------------------------------------------------------------
// The platform declarations, served from the world.

namespace uk::platform {

using fake::world;

Application& Application::sharedApplication() {
  static Application application;
  // Records an event on every call, not only on the first one.
  world().events.push_back("app sharedApplication");
  return application;
}

bool Application::setActivationPolicy(ActivationPolicy policy) {
  world().events.push_back("app setActivationPolicy " + std::to_string(static_cast<int>(policy)));
  return true;
}

void Application::finishLaunching() { world().events.push_back("app finishLaunching"); }

void Application::activateIgnoringOtherApps(bool flag) {
  world().events.push_back(std::string("app activateIgnoringOtherApps ") + (flag ? "1" : "0"));
}

long Alert::runModal() {
  fake::World& w = world();
  // The event and the ShownAlert are both recorded before the answer is asked for, so an answer
  // function that inspects world() already sees this alert.
  w.events.push_back("alert " + messageText());
  w.alerts.push_back({alertStyle(), messageText(), informativeText(),
                      std::vector<AlertButton>(buttons().begin(), buttons().end())});
  if (w.answerAlert) return w.answerAlert(*this);
  return kAlertFirstButtonReturn;
}

std::optional<std::vector<RunningApplication>>
RunningApplication::runningApplicationsWithBundleIdentifier(std::string_view bundleIdentifier) {
  fake::World& w = world();
  w.events.push_back("running " + std::string(bundleIdentifier));
  // Being unable to list (nullopt) is kept apart from listing nothing (an empty vector), which is
  // what an identifier missing from the map gives.
  if (w.runningUnknown) return std::nullopt;
  auto found = w.running.find(std::string(bundleIdentifier));
  if (found == w.running.end()) return std::vector<RunningApplication>{};
  return found->second;
}

FileManager& FileManager::defaultManager() {
  static FileManager manager;
  return manager;
}

std::optional<FileAttributes> FileManager::attributesOfItemAtPath(const std::string& path) {
  fake::World& w = world();
  // The probe is recorded before the lookup, so probes of missing or unreadable items still show
  // up in the order they were made.
  w.events.push_back("probe " + path);
  auto found = w.items.find(path);
  if (found == w.items.end() || found->second.unreadable) return std::nullopt;
  const fake::Item& item = found->second;
  // An override is returned as it is, even when its keys or value types are malformed. The tree's
  // own type, device and inode are then ignored.
  if (item.attributesOverride) return item.attributesOverride;
  return FileAttributes{
      {std::string(kNSFileType), item.type},
      {std::string(kNSFileSystemNumber), item.device},
      {std::string(kNSFileSystemFileNumber), item.inode},
      {std::string(kNSFileSize), static_cast<std::uint64_t>(item.contents.size())},
  };
}

FileURL FileManager::homeDirectoryForCurrentUser() {
  world().events.push_back("home");
  return FileURL::fileURLWithPath(world().home, true);
}

bool FileManager::trashItemAtURL(const FileURL& url, Error* error) {
  fake::World& w = world();
  const std::string path = url.path();
  w.events.push_back("trash " + path);
  // The move fails when trashError is set or the path is not in the tree. Without a scripted text
  // the description falls back to the fixed default.
  if (w.trashError || !w.items.contains(path)) {
    if (error != nullptr) {
      error->localizedDescription = w.trashError.value_or("The file doesn\xE2\x80\x99t exist.");
    }
    return false;
  }
  // The subtree moves to home/.Trash under its last path component, without handling names that
  // collide. trashed records the original path.
  w.move(path, w.home + "/.Trash/" + path.substr(path.rfind('/') + 1));
  w.trashed.push_back(path);
  return true;
}

std::optional<FileURL> resolvedItemURL(const FileURL& url) {
  fake::World& w = world();
  const std::string path = url.path();
  w.events.push_back("resolve " + path);
  // Only the parent folder is resolved, and the last component is kept. For example, with
  // resolvedFolders {"/link" -> "/real"}, "/link/Kellix.app" becomes "/real/Kellix.app". The item
  // itself does not have to exist.
  const std::string folder = url.deletingLastPathComponent().path();
  const std::string name = path.substr(path.rfind('/') + 1);
  std::string resolved = folder;
  if (auto listed = w.resolvedFolders.find(folder); listed != w.resolvedFolders.end()) {
    if (listed->second.empty()) return std::nullopt;
    resolved = listed->second;
  } else if (auto item = w.items.find(folder);
             item == w.items.end() || item->second.type != kNSFileTypeDirectory) {
    return std::nullopt;
  }
  // Keeps the directory mark of the url it was given.
  return FileURL::fileURLWithPath(resolved, true)
      .appendingPathComponent(name, url.hasDirectoryPath());
}

std::optional<std::vector<std::uint8_t>> dataWithContentsOfURL(const FileURL& url) {
  fake::World& w = world();
  const std::string path = url.path();
  w.events.push_back("read " + path);
  auto found = w.items.find(path);
  // Only an existing, readable regular file of at most kMaximumFileSize bytes is returned. A file
  // of exactly kMaximumFileSize bytes is still returned, but one byte more gives nothing.
  if (found == w.items.end() || found->second.unreadable ||
      found->second.type != kNSFileTypeRegular ||
      found->second.contents.size() > kMaximumFileSize) {
    return std::nullopt;
  }
  return found->second.contents;
}

// Always reports that catching is in place. Requests come only through the world's
// terminationRequested flag.
bool catchTerminationRequests() { return true; }

bool terminationRequested() { return world().terminationRequested; }

TerminationHold::TerminationHold() {
  blocked_ = 1;
  world().events.push_back("hold");
}

TerminationHold::~TerminationHold() {
  // "release" is recorded only while blocked_ is still nonzero.
  if (blocked_ != 0) world().events.push_back("release");
}

struct Task::State {
  fake::ToolRun run;
  // Stays -1 until a known tool has run, so terminationStatus gives -1 after a failed launch.
  int status = -1;
  bool launched = false;
};

Task::Task() : state_(std::make_unique<State>()) {}
Task::~Task() = default;

void Task::setExecutableURL(const FileURL& url) { state_->run.path = url.path(); }
void Task::setArguments(std::vector<std::string> arguments) {
  state_->run.arguments = std::move(arguments);
}
void Task::setStandardOutputToNullDevice() { state_->run.standardOutputToNull = true; }
void Task::setStandardErrorToNullDevice() { state_->run.standardErrorToNull = true; }

bool Task::launchAndReturnError() {
  fake::World& w = world();
  auto tool = w.tools.find(state_->run.path);
  // A path with no scripted tool leaves no toolRuns entry and no "run" event, only
  // "launch-failed".
  if (tool == w.tools.end()) {
    w.events.push_back("launch-failed " + state_->run.path);
    return false;
  }
  w.events.push_back("run " + fake::joined(state_->run.path, state_->run.arguments));
  // The run is recorded before the body executes, so the order of the records stays the same even
  // when the body edits the world or throws.
  w.toolRuns.push_back(state_->run);
  state_->launched = true;
  // The child "runs" here; copy the function first, since it may edit the map.
  auto body = tool->second;
  state_->status = body(state_->run);
  return true;
}

// Nothing to wait for, because the tool body has already run inside launchAndReturnError.
void Task::waitUntilExit() {}

int Task::terminationStatus() const { return state_->status; }

}  // namespace uk::platform
