// Times a move into the Trash (FileManager::trashItemAtURL on Linux: GIO's
// move, then finding the item there and checking its .trashinfo) into an
// empty Trash and into one that holds 50,000 items already. Each move takes
// a small bundle of its own name from a folder beside the home folder; the
// bundle is made while the clock is stopped.
//
//   trash_benchmark [--benchmark_...]
//
// The ratio of the two times is what matters: the crowded Trash should cost
// the same as the empty one.

#include <benchmark/benchmark.h>
#include <gio/gio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

fs::path gRoot;
fs::path gTrash;
int gNextBundle = 0;

fs::path makeBundle() {
  const fs::path bundle =
      gRoot / "Applications" / ("Kellix-" + std::to_string(gNextBundle++) + ".app");
  fs::create_directories(bundle / "Contents/MacOS");
  std::ofstream(bundle / "Contents/Info.plist") << "<plist/>\n";
  std::ofstream(bundle / "Contents/MacOS/Kellix") << "binary\n";
  return bundle;
}

// Fills the Trash up to `count` items, each a folder with its .trashinfo, as
// a Trash that was used for years holds.
void crowdTrash(int count) {
  fs::create_directories(gTrash / "files");
  fs::create_directories(gTrash / "info");
  for (int i = 0; i < count; ++i) {
    const std::string name = "Old document " + std::to_string(i);
    if (fs::exists(gTrash / "files" / name)) continue;
    fs::create_directory(gTrash / "files" / name);
    std::ofstream(gTrash / "info" / (name + ".trashinfo"))
        << "[Trash Info]\nPath=/home/someone/" << name << "\nDeletionDate=2024-01-01T00:00:00\n";
  }
}

void moveIntoTrash(benchmark::State& state) {
  crowdTrash(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path bundle = makeBundle();
    state.ResumeTiming();
    uk::platform::Error error;
    if (!uk::platform::FileManager::defaultManager().trashItemAtURL(
            uk::platform::FileURL::fileURLWithPath(bundle.string(), true), &error)) {
      state.SkipWithError(error.localizedDescription.c_str());
      break;
    }
  }
}

// GIO's move alone, for comparison: what the Trash's size costs GLib itself.
void gioMoveIntoTrash(benchmark::State& state) {
  crowdTrash(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path bundle = makeBundle();
    state.ResumeTiming();
    GFile* file = g_vfs_get_file_for_path(g_vfs_get_local(), bundle.c_str());
    const bool moved = g_file_trash(file, nullptr, nullptr);
    g_object_unref(file);
    if (!moved) {
      state.SkipWithError("g_file_trash failed");
      break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // GLib reads HOME and XDG_DATA_HOME once: a temporary home, before it asks.
  std::string pattern = (fs::temp_directory_path() / "uk-trash-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 2;
  gRoot = fs::canonical(pattern);
  const fs::path home = gRoot / "home";
  fs::create_directories(home / ".local/share");
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
  gTrash = home / ".local/share/Trash";

  // The empty Trash first: the crowded one is filled when its turn comes.
  // Each benchmark runs on an empty Trash first, then on a crowded one; the
  // Trash is emptied between the two benchmarks.
  struct Mover {
    const char* name;
    void (*body)(benchmark::State&);
  };
  for (const Mover& mover : {Mover{"move_into_trash/items", moveIntoTrash},
                             Mover{"gio_move_into_trash/items", gioMoveIntoTrash}}) {
    benchmark::RegisterBenchmark(mover.name,
                                 [body = mover.body](benchmark::State& state) {
                                   if (state.range(0) == 0) {
                                     std::error_code ignored;
                                     fs::remove_all(gTrash, ignored);
                                   }
                                   body(state);
                                 })
        ->Arg(0)
        ->Arg(50'000)
        ->Iterations(1000)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(gRoot, ignored);
  return 0;
}
