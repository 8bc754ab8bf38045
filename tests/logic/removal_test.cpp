/*
 * Tests moveToTrash against the fake world of FakeWorldTest, which records probes, tool runs,
 * holds, resolves, trash moves and releases as strings in world().events and each tool invocation
 * in world().toolRuns. The MoveToTrash fixture confirms a genuine copy through installation() and
 * then clears both records, so later expectations see only what the removal itself does. Tests
 * script the Launch Services tool's exit status, the running-application list, termination
 * requests and trash errors. They then check the Removal returned, what was trashed or left in
 * place, and the exact order of events. Table-driven tests call SetUp() again for every case so
 * each one starts from a fresh world.
 */
#include "removal/removal.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "logic/verification_fixture.h"
#include "verify/bundle_verification.h"

namespace uk {
namespace {

using platform::FileURL;
using platform::RunningApplication;
using Strings = std::vector<std::string>;

// Held as std::string so it can be compared with ToolRun::path and concatenated into the expected
// event lines.
const std::string kLsregister(kLaunchServicesTool);
// Appended to the description of every failed move or refused folder, as the failure-message test
// pins down.
const std::string kAdvice(kMoveFailedAdvice);

// Shared helpers: lay out and confirm a copy, script the Launch Services tool and the running
// list, and read back that tool's runs and the codesign runs.
class MoveToTrash : public FakeWorldTest {
 protected:
  // Lays out a genuine copy in `folder` and gives it as the user confirmed it.
  Installation confirmedCopy(const std::string& folder = "/Applications") {
    world().addBundle(folder, fake::genuineInfoPlist());
    std::optional<Installation> found = installation(folderURL(folder));
    EXPECT_TRUE(found);
    // Clearing here drops the probes and tool runs made by installation() itself, so event-order
    // expectations and signature-check counts cover moveToTrash alone.
    world().events.clear();
    world().toolRuns.clear();
    return *found;
  }

  // Until this is called the world has no Launch Services tool at all, which the "missing" case of
  // FailedUnregistrationStillMovesButSaysSo relies on to see no runs.
  void launchServicesExits(int status) {
    world().tools[kLsregister] = [status](const fake::ToolRun&) { return status; };
  }

  // The Launch Services runs, as "argument path".
  Strings launchServicesRuns() const {
    Strings runs;
    for (const fake::ToolRun& run : world().toolRuns) {
      if (run.path != kLsregister) continue;
      // Arguments are joined with single spaces, so a run with arguments {"-u", path} reads "-u
      // path"; runs of other tools are skipped.
      std::string line;
      for (const std::string& argument : run.arguments)
        line += (line.empty() ? "" : " ") + argument;
      runs.push_back(line);
    }
    return runs;
  }

  std::size_t signatureChecks() const {
    std::size_t count = 0;
    // The bool comparison adds 1 per codesign run, so verification before the move gives 1 and a
    // second verification before registering again gives 2.
    for (const fake::ToolRun& run : world().toolRuns) count += run.path == kCodesign;
    return count;
  }

  // Each entry becomes one RunningApplication under the bundle identifier; std::nullopt stands for
  // an application that reports no bundle location, and the list replaces any earlier one.
  void running(std::vector<std::optional<FileURL>> bundles) {
    std::vector<RunningApplication> applications;
    for (auto& bundle : bundles) applications.emplace_back(std::move(bundle));
    world().running[std::string(kBundleIdentifier)] = std::move(applications);
  }
};

TEST_F(MoveToTrash, TrashesAnUnchangedCopyAfterUnregisteringIt) {
  Installation copy = confirmedCopy();
  // Exit status 0 is what makes the result trashed rather than trashedWithoutRefresh.
  launchServicesExits(0);

  EXPECT_EQ(moveToTrash(copy), Removal::trashed());

  EXPECT_EQ(world().trashed, Strings{"/Applications/Kellix.app"});
  EXPECT_FALSE(world().items.contains("/Applications/Kellix.app"));
  EXPECT_EQ(launchServicesRuns(), Strings{"-u /Applications/Kellix.app"});
  // Verified again first, then the running check; termination signals held
  // from the unregistration, through the folder's own spelling and a look at
  // the folder there, to the move.
  const Strings& events = world().events;
  // Only the last eight events are pinned because the re-verification's own probes come before
  // them; the first event must still be the probe of the folder.
  ASSERT_GE(events.size(), 8u);
  EXPECT_EQ(events[0], "probe /Applications");
  EXPECT_EQ(Strings(events.end() - 8, events.end()),
            (Strings{"run /usr/bin/codesign --verify --strict /Applications/Kellix.app",
                     "running test.kellix.Archiver", "hold",
                     "run " + kLsregister + " -u /Applications/Kellix.app",
                     "resolve /Applications/Kellix.app", "probe /Applications/Kellix.app",
                     "trash /Applications/Kellix.app", "release"}));
}

// The trash is handed the bundle through its kernel-resolved folder, and only
// when the folder found there is the verified one; otherwise nothing moves and
// the failed move takes its usual course (verified again, then "-f").
TEST_F(MoveToTrash, MovesTheVerifiedFolderByItsResolvedSpelling) {
  // The confirmed copy is reached through `linked`, whose ".." segment makes it a different text
  // from `resolved`; the fake maps one to the other, and only the resolved spelling may reach the
  // trash.
  const std::string linked = "/Users/link/../ada/Applications";
  const std::string resolved = "/Volumes/Data/ada/Applications";
  struct Case {
    const char* name;
    // Runs after confirmation, so it changes what sits at the resolved spelling while the
    // Installation keeps the identity it was confirmed with.
    std::function<void()> arrange;  // after the confirmation
    bool moved;
  } cases[] = {
      {"resolved folder holds the verified bundle", [&] {}, true},
      {"resolved folder holds another folder of that name",
       [&] {
         world().remove(resolved + "/Kellix.app");
         world().addDirectory(resolved + "/Kellix.app");
       },
       false},
      {"resolved folder holds a file of that name",
       [&] {
         world().remove(resolved + "/Kellix.app");
         world().addFile(resolved + "/Kellix.app");
       },
       false},
      {"the same file number on another volume",
       [&] { world().items[resolved + "/Kellix.app"].device += 1; }, false},
      {"folder cannot be resolved", [&] { world().resolvedFolders[linked] = ""; }, false},
  };
  for (const Case& c : cases) {
    // Called by hand so each case gets a fresh world; for the first case this repeats the
    // fixture's own SetUp.
    SetUp();
    // The tree holds the bundle under both spellings: the same folder, as the
    // kernel reaches it through the link.
    world().addBundle(resolved, fake::genuineInfoPlist());
    world().resolvedFolders[linked] = resolved;
    Installation copy = confirmedCopy(linked);
    // Giving the resolved item the confirmed inode makes both spellings one folder to the fake's
    // identity checks, until a case changes device, type or resolution.
    world().items[resolved + "/Kellix.app"].inode = copy.inode;
    launchServicesExits(0);
    // For "folder cannot be resolved", an empty mapping stands for a failed resolution, which is
    // refused like a mismatch.
    c.arrange();

    const Removal removal = moveToTrash(copy);

    if (c.moved) {
      EXPECT_EQ(removal, Removal::trashed()) << c.name;
      EXPECT_EQ(world().trashed, Strings{resolved + "/Kellix.app"}) << c.name;
      // Unregistration uses the confirmed spelling; only the move to the trash uses the resolved
      // one.
      EXPECT_EQ(launchServicesRuns(), Strings{"-u " + linked + "/Kellix.app"}) << c.name;
    } else {
      // Each refusal gives the not-the-verified-folder message plus the advice, the folder stays,
      // and since the tree at the confirmed spelling is unchanged, a "-f" run follows.
      EXPECT_EQ(removal, Removal::failed(std::string(kNotTheVerifiedFolderMessage) + kAdvice))
          << c.name;
      EXPECT_TRUE(world().eventsOf("trash").empty()) << c.name;
      EXPECT_TRUE(world().items.contains(resolved + "/Kellix.app")) << c.name;
      // Verified again after the refusal (at the confirmed spelling, which
      // this tree keeps as it was), and so registered again.
      EXPECT_EQ(launchServicesRuns(),
                (Strings{"-u " + linked + "/Kellix.app", "-f " + linked + "/Kellix.app"}))
          << c.name;
    }
  }
}

TEST_F(MoveToTrash, FailedUnregistrationStillMovesButSaysSo) {
  struct Case {
    const char* name;
    // With no status the tool is never installed, so no Launch Services run is recorded for that
    // case.
    std::optional<int> status;  // nothing: the tool does not exist
  } cases[] = {{"exits 1", 1}, {"killed by a signal", 128 + 15}, {"missing", std::nullopt}};
  for (const Case& c : cases) {
    SetUp();
    Installation copy = confirmedCopy();
    // A nonzero exit, the status given for a signal and an absent tool all count as a failed
    // unregistration, yet the copy is still moved and the result says no refresh happened.
    if (c.status) launchServicesExits(*c.status);

    EXPECT_EQ(moveToTrash(copy), Removal::trashedWithoutRefresh()) << c.name;
    EXPECT_EQ(world().trashed, Strings{"/Applications/Kellix.app"}) << c.name;
    EXPECT_EQ(launchServicesRuns(), c.status ? Strings{"-u /Applications/Kellix.app"} : Strings{})
        << c.name;
  }
}

// Whatever changed since the confirmation, nothing further runs.
TEST_F(MoveToTrash, RefusesACopyThatChangedSinceTheConfirmation) {
  struct Case {
    const char* name;
    std::function<void(fake::World&)> change;
  } cases[] = {
      {"deleted", [](fake::World& w) { w.remove("/Applications/Kellix.app"); }},
      {"replaced by another copy",
       [](fake::World& w) {
         w.remove("/Applications/Kellix.app");
         // A fresh bundle at the same path is a different item in the fake, so an unchanged path
         // alone does not pass the re-verification.
         w.addBundle("/Applications", fake::genuineInfoPlist());
       }},
      {"moved to another volume",
       [](fake::World& w) { w.items["/Applications/Kellix.app"].device = 2; }},
      {"signature no longer accepted",
       [](fake::World& w) { w.tools[kCodesign] = [](const fake::ToolRun&) { return 1; }; }},
      {"identifier changed",
       [](fake::World& w) {
         const std::string text = fake::infoPlist({{"CFBundleIdentifier", "test.kellix.Other"},
                                                   {"CFBundleExecutable", "Kellix"},
                                                   {"CFBundlePackageType", "APPL"}});
         w.items["/Applications/Kellix.app/Contents/Info.plist"].contents.assign(text.begin(),
                                                                                 text.end());
       }},
      {"executable became a link",
       [](fake::World& w) {
         w.items["/Applications/Kellix.app/Contents/MacOS/Kellix"].type =
             platform::kNSFileTypeSymbolicLink;
       }},
      {"folder gone", [](fake::World& w) { w.remove("/Applications"); }},
  };
  for (const Case& c : cases) {
    SetUp();
    Installation copy = confirmedCopy();
    launchServicesExits(0);
    // Applied after confirmation, so the Installation still holds the old identity and the
    // re-verification at the start of moveToTrash is what must catch each change.
    c.change(world());

    EXPECT_EQ(
        moveToTrash(copy),
        Removal::failed("This installation changed. Reopen the uninstaller to check it again."))
        << c.name;
    // The refusal comes before the running check, the unregistration and the trash, as these three
    // empty lists show.
    EXPECT_TRUE(launchServicesRuns().empty()) << c.name;
    EXPECT_TRUE(world().eventsOf("running").empty()) << c.name;
    EXPECT_TRUE(world().eventsOf("trash").empty()) << c.name;
  }
}

TEST_F(MoveToTrash, RunningCopyIsLeftAlone) {
  // The table shows how running locations are compared with the copy: a trailing directory mark
  // and "." or ".." segments do not matter, precomposed and decomposed accents match each other,
  // but a different letter case or a plain letter for an accented one does not.
  struct Case {
    const char* name;
    std::string folder;  // where the confirmed copy lives
    std::vector<std::optional<FileURL>> running;
    bool match;
  } cases[] = {
      {"nothing running", "/Applications", {}, false},
      {"running without a bundle location", "/Applications", {std::nullopt}, false},
      {"running from another copy",
       "/Applications",
       {FileURL::fileURLWithPath("/Users/ada/Applications/Kellix.app", true)},
       false},
      {"running from this copy",
       "/Applications",
       {FileURL::fileURLWithPath("/Applications/Kellix.app", true)},
       true},
      {"this copy, spelt without the directory mark",
       "/Applications",
       {FileURL::fileURLWithPath("/Applications/Kellix.app", false)},
       true},
      {"this copy, spelt with dots",
       "/Applications",
       {FileURL::fileURLWithPath("/Applications/Utilities/.././Kellix.app", true)},
       true},
      {"this copy, second of several",
       "/Applications",
       {std::nullopt, FileURL::fileURLWithPath("/Volumes/Kellix/Kellix.app", true),
        FileURL::fileURLWithPath("/Applications/Kellix.app", true)},
       true},
      {"this copy, spelt in another letter case",
       "/Applications",
       {FileURL::fileURLWithPath("/applications/Kellix.app", true)},
       false},
      {"this copy, decomposed where the folder is precomposed",
       "/Users/ada/Caf\xC3\xA9",
       {FileURL::fileURLWithPath("/Users/ada/Cafe\xCC\x81/Kellix.app", true)},
       true},
      {"this copy, precomposed where the folder is decomposed",
       "/Users/ada/Cafe\xCC\x81",
       {FileURL::fileURLWithPath("/Users/ada/Caf\xC3\xA9/Kellix.app", true)},
       true},
      {"an accented folder against a plain one",
       "/Users/ada/Caf\xC3\xA9",
       {FileURL::fileURLWithPath("/Users/ada/Cafe/Kellix.app", true)},
       false},
  };
  for (const Case& c : cases) {
    SetUp();
    // These parent folders must exist before confirmedCopy can lay bundles under them for the
    // accented cases.
    world().addDirectory("/Users");
    world().addDirectory("/Users/ada");
    Installation copy = confirmedCopy(c.folder);
    launchServicesExits(0);
    running(c.running);

    const Removal removal = moveToTrash(copy);

    // The running list is asked for exactly once per removal, even when nothing is running.
    EXPECT_EQ(world().eventsOf("running"), Strings{"test.kellix.Archiver"}) << c.name;
    if (c.match) {
      // A match stops the removal before any Launch Services run or move.
      EXPECT_EQ(removal, Removal::failed("Quit Kellix and open the uninstaller again.")) << c.name;
      EXPECT_TRUE(launchServicesRuns().empty()) << c.name;
      EXPECT_TRUE(world().trashed.empty()) << c.name;
    } else {
      EXPECT_EQ(removal, Removal::trashed()) << c.name;
    }
  }
}

// A running Kellix matches when its location spells the copy's path, or else
// when the item there is the copy's very folder (same volume, same file
// number): another spelling of one folder, as through a linked parent folder.
// Each running Kellix costs at most one probe, and a path match none.
TEST_F(MoveToTrash, RunningCheckByPathOrByIdentity) {
  const std::string bundle = "/Users/ada/Applications/Kellix.app";
  const std::string resolved = "/var/home/ada/Applications/Kellix.app";
  const std::string other = "/Volumes/Kellix/Kellix.app";
  // Given when a running copy matches; the removal stops before unregistering.
  const std::string quit(kRunningMessage);
  // Given when the running list itself cannot be read; nothing is probed in that case.
  const std::string unknown(kRunningUnknownMessage);
  struct Case {
    const char* name;
    // Lays out the other spellings; `copy` is the confirmed copy's folder item.
    std::function<void(fake::World&, const fake::Item& copy)> layout;
    // std::nullopt stands for an application with no bundle location; strings become directory
    // URLs below.
    std::vector<std::optional<std::string>> running;  // bundle locations
    bool listUnknown;
    // Only probes made right after the running check are compared, so the order counts and probes
    // from other steps do not.
    Strings probes;       // the probes the running check makes, in order
    std::string message;  // empty: moved
  } cases[] = {
      {"nothing running", {}, {}, false, {}, ""},
      {"the same path: no probe", {}, {bundle}, false, {}, quit},
      {"another path to the same folder",
       [&](fake::World& w, const fake::Item& copy) { w.items[resolved] = copy; },
       {resolved},
       false,
       {resolved},
       quit},
      {"the same file number on another volume",
       [&](fake::World& w, const fake::Item& copy) {
         // Copying the whole Item gives the other spelling the copy's device, inode and type; the
         // next line then breaks one of them, and any single mismatch means no match.
         w.items[resolved] = copy;
         w.items[resolved].device = copy.device + 1;
       },
       {resolved},
       false,
       {resolved},
       ""},
      {"the same volume, another file number",
       [&](fake::World& w, const fake::Item& copy) {
         w.items[resolved] = copy;
         w.items[resolved].inode = copy.inode + 1;
       },
       {resolved},
       false,
       {resolved},
       ""},
      {"the same numbers, but not a folder",
       [&](fake::World& w, const fake::Item& copy) {
         w.items[resolved] = copy;
         // Same device and inode but a link type: not the copy's folder, so the removal goes
         // ahead.
         w.items[resolved].type = platform::kNSFileTypeSymbolicLink;
       },
       {resolved},
       false,
       {resolved},
       ""},
      {"nothing at the running location", {}, {other}, false, {other}, ""},
      {"the running location cannot be examined",
       [&](fake::World& w, const fake::Item& copy) {
         w.items[resolved] = copy;
         // A location that cannot be examined is treated as no match, so the copy is still moved.
         w.items[resolved].unreadable = true;
       },
       {resolved},
       false,
       {resolved},
       ""},
      {"running without a bundle location: no probe", {}, {std::nullopt}, false, {}, ""},
      {"a copy elsewhere, then this one by another path",
       [&](fake::World& w, const fake::Item& copy) {
         // With running locations other, none, resolved, other, the probes are other then
         // resolved: the entry without a location costs no probe and the match at resolved ends
         // the check before the last entry.
         w.addDirectory(other);
         w.items[resolved] = copy;
       },
       {other, std::nullopt, resolved, other},
       false,
       {other, resolved},
       quit},
      {"the list unknown: nothing probed", {}, {}, true, {}, unknown},
  };
  for (const Case& c : cases) {
    SetUp();
    world().addDirectory("/Users");
    world().addDirectory("/Users/ada");
    Installation copy = confirmedCopy("/Users/ada/Applications");
    launchServicesExits(0);
    // The layout gets the confirmed folder's item as the fake holds it, so copies of it share its
    // device and inode.
    if (c.layout) c.layout(world(), world().items.at(bundle));
    std::vector<std::optional<FileURL>> locations;
    for (const auto& location : c.running) {
      locations.push_back(location ? std::optional(FileURL::fileURLWithPath(*location, true))
                                   : std::nullopt);
    }
    running(locations);
    // Set after the list, so the unknown case overrides the empty list it is given.
    world().runningUnknown = c.listUnknown;

    const Removal removal = moveToTrash(copy);

    // The probes between the running check and the next step.
    const Strings& events = world().events;
    // Probes are gathered from just after the running-check event up to the first event that is
    // not a probe; substr(6) drops the "probe " prefix.
    auto check = std::find(events.begin(), events.end(), "running test.kellix.Archiver");
    ASSERT_NE(check, events.end()) << c.name;
    Strings probes;
    for (auto event = check + 1; event != events.end() && event->starts_with("probe "); ++event) {
      probes.push_back(event->substr(6));
    }
    EXPECT_EQ(probes, c.probes) << c.name;
    if (c.message.empty()) {
      EXPECT_EQ(removal, Removal::trashed()) << c.name;
      EXPECT_EQ(world().trashed, Strings{bundle}) << c.name;
    } else {
      EXPECT_EQ(removal, Removal::failed(c.message)) << c.name;
      EXPECT_TRUE(launchServicesRuns().empty()) << c.name;
      EXPECT_TRUE(world().eventsOf("trash").empty()) << c.name;
      EXPECT_TRUE(world().items.contains(bundle)) << c.name;
    }
  }
}

TEST_F(MoveToTrash, FailedMoveRegistersAnUnchangedCopyAgainOnce) {
  Installation copy = confirmedCopy();
  launchServicesExits(0);
  // The trash fails with this description, which becomes the start of the failure message.
  world().trashError = "The operation couldn\xE2\x80\x99t be completed. (Permission denied.)";

  EXPECT_EQ(moveToTrash(copy),
            Removal::failed("The operation couldn\xE2\x80\x99t be completed. (Permission denied.)" +
                            kAdvice));

  // The copy stays and, being unchanged after a second verification, is registered again with
  // "-f".
  EXPECT_TRUE(world().items.contains("/Applications/Kellix.app"));
  EXPECT_EQ(launchServicesRuns(),
            (Strings{"-u /Applications/Kellix.app", "-f /Applications/Kellix.app"}));
  // Verified before the move and again before registering.
  EXPECT_EQ(signatureChecks(), 2u);
  // The copy is back in Launch Services before a termination signal counts.
  const Strings& events = world().events;
  // The last two events show the registration happens before the hold is released.
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(Strings(events.end() - 2, events.end()),
            (Strings{"run " + kLsregister + " -f /Applications/Kellix.app", "release"}));
}

TEST_F(MoveToTrash, FailedMoveOfACopyThatChangedMeanwhileIsNotRegisteredAgain) {
  Installation copy = confirmedCopy();
  // The unregistration "succeeds", and someone swaps the bundle before the move.
  world().tools[kLsregister] = [](const fake::ToolRun& run) {
    if (run.arguments.at(0) == "-u") {
      fake::World& w = fake::world();
      w.remove("/Applications/Kellix.app");
      w.addBundle("/Applications", fake::genuineInfoPlist());
    }
    return 0;
  };
  world().trashError = "Busy.";

  // The swapped-in folder is not the verified one, so the trash never sees it.
  EXPECT_EQ(moveToTrash(copy),
            Removal::failed(std::string(kNotTheVerifiedFolderMessage) + kAdvice));
  EXPECT_TRUE(world().eventsOf("trash").empty());
  // No "-f" follows: the second verification sees the swapped copy and leaves it unregistered,
  // while both codesign runs still happen.
  EXPECT_EQ(launchServicesRuns(), Strings{"-u /Applications/Kellix.app"});
  EXPECT_EQ(signatureChecks(), 2u);
}

TEST_F(MoveToTrash, FailedMoveAfterFailedUnregistrationIsNotVerifiedAgain) {
  Installation copy = confirmedCopy();
  // A failed unregistration means nothing needs restoring, so after the failed move there is no
  // second verification and no "-f".
  launchServicesExits(1);
  world().trashError = "Busy.";

  EXPECT_EQ(moveToTrash(copy), Removal::failed("Busy." + kAdvice));
  EXPECT_EQ(launchServicesRuns(), Strings{"-u /Applications/Kellix.app"});
  EXPECT_EQ(signatureChecks(), 1u);
  const Strings& events = world().events;
  ASSERT_GE(events.size(), 2u);
  // With nothing re-verified, the move attempt is the last step before the release.
  EXPECT_EQ(Strings(events.end() - 2, events.end()),
            (Strings{"trash /Applications/Kellix.app", "release"}));
}

// A termination request that came before the unregistration leaves the copy
// untouched; one that comes during it waits until the copy is settled, in
// the Trash or back in Launch Services.
TEST_F(MoveToTrash, TerminationRequestsWaitForTheCopyToSettle) {
  struct Case {
    const char* name;
    // True raises the request before moveToTrash starts; otherwise the tool raises it during the
    // "-u" run below.
    bool requestedBefore;
    std::optional<std::string> trashError;
    Removal removal;
    Strings launchServices;
  };
  // A request before the unregistration stops with kStoppedMessage and no Launch Services run; one
  // during it lets the move finish, or lets the failed move be followed by "-f".
  const Case cases[] = {
      {"requested before the unregistration",
       true,
       std::nullopt,
       Removal::failed(std::string(kStoppedMessage)),
       {}},
      {"requested during the unregistration, then moved",
       false,
       std::nullopt,
       Removal::trashed(),
       {"-u /Applications/Kellix.app"}},
      {"requested during the unregistration, then the move failed",
       false,
       "Busy.",
       Removal::failed("Busy." + kAdvice),
       {"-u /Applications/Kellix.app", "-f /Applications/Kellix.app"}},
  };
  for (const Case& c : cases) {
    SetUp();
    Installation copy = confirmedCopy();
    world().terminationRequested = c.requestedBefore;
    world().tools[kLsregister] = [](const fake::ToolRun&) {
      fake::world().terminationRequested = true;
      return 0;
    };
    world().trashError = c.trashError;

    EXPECT_EQ(moveToTrash(copy), c.removal) << c.name;
    EXPECT_EQ(launchServicesRuns(), c.launchServices) << c.name;
    // Something is trashed exactly when the result is not a failure.
    EXPECT_EQ(world().trashed.empty(), c.removal.kind == Removal::Kind::failed) << c.name;
    // Everything after the running check happens under the hold.
    const Strings& events = world().events;
    // The hold must come right after the running check and the release must be the last event in
    // every case, whatever the outcome.
    const auto hold = std::find(events.begin(), events.end(), "hold");
    ASSERT_NE(hold, events.end()) << c.name;
    EXPECT_EQ(*(hold - 1), "running test.kellix.Archiver") << c.name;
    EXPECT_EQ(events.back(), "release") << c.name;
  }
}

TEST_F(MoveToTrash, FailureMessageIsTheDescriptionThenTheAdvice) {
  struct Case {
    std::string description;
    std::string message;
  } cases[] = {
      {"Permission denied.",
       "Permission denied. You can move this app to the Trash in Finder and approve any "
       "permission request."},
      {"", " You can move this app to the Trash in Finder and approve any permission request."},
      {"No trash",
       "No trash You can move this app to the Trash in Finder and approve any "
       "permission request."},
  };
  // The message is the description followed directly by kAdvice, which starts with a space: an
  // empty description leaves that space leading, and one without a full stop runs straight into
  // it.
  for (const Case& c : cases) {
    SetUp();
    Installation copy = confirmedCopy();
    world().trashError = c.description;
    EXPECT_EQ(moveToTrash(copy), Removal::failed(c.message)) << c.description;
  }
}

}  // namespace
}  // namespace uk
