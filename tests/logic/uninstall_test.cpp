/*
 * Tests uninstall() and confirm() end to end in the fake world: discovery in /Applications and the
 * home Applications folder, the confirmation alert, one moveToTrash per listed copy in list order,
 * and the final report. The Uninstall fixture creates the home folder's parents and a Launch
 * Services tool that always exits 0, and answerConfirmation scripts alerts by their message text.
 * Tests read back the shown alerts, trashed paths, tool runs and event order. UninstallReport runs
 * one parameterised case per combination of outcomes. The termination test raises a request at
 * chosen points through tool and alert callbacks.
 */
#include "app/uninstall.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "logic/verification_fixture.h"
#include "removal/removal.h"

namespace uk {
namespace {

using Strings = std::vector<std::string>;

const std::string kLsregister(kLaunchServicesTool);
const std::string kHomeApplications = "/Users/ada/Applications";
// Starts every confirmation's informative text; the listed paths follow, one per line, with no
// trailing newline.
const std::string kPrefix =
    "Review the installed copies below. Your .kelx archives stay where they are.\n\n";

class Uninstall : public FakeWorldTest {
 protected:
  // Also runs at the top of each table case, so every case gets these defaults on a fresh world;
  // cases that want no Launch Services tool erase it afterwards.
  void SetUp() override {
    FakeWorldTest::SetUp();
    world().addDirectory("/Users");
    world().addDirectory("/Users/ada");
    world().tools[kLsregister] = [](const fake::ToolRun&) { return 0; };
  }

  // Answers the confirmation with `answer` and every later alert with OK.
  void answerConfirmation(long answer) {
    // Only the confirmation gets `answer`; every other alert, such as the report, is answered with
    // the first button.
    world().answerAlert = [answer](const platform::Alert& alert) {
      return alert.messageText() == "Move Kellix to the Trash?" ? answer
                                                                : platform::kAlertFirstButtonReturn;
    };
  }

  static Strings titles(const fake::ShownAlert& alert) {
    Strings out;
    for (const platform::AlertButton& button : alert.buttons) out.push_back(button.title());
    return out;
  }
};

TEST_F(Uninstall, NothingFoundShowsTheNotFoundAlertOnly) {
  world().addDirectory("/Applications");
  world().addDirectory(kHomeApplications);

  uninstall();

  // Only this alert is shown and no tool runs, because no bundle exists to check.
  ASSERT_EQ(world().alerts.size(), 1u);
  const fake::ShownAlert& alert = world().alerts[0];
  // Nothing is set but texts and the one button: the platform's defaults
  // stand (a Mac gives the first button Return only while none is set).
  EXPECT_EQ(alert.style, std::nullopt);
  EXPECT_EQ(alert.messageText, "No verified Kellix installation found");
  EXPECT_EQ(alert.informativeText,
            "The uninstaller looked for Kellix.app in Applications and in your home Applications "
            "folder.");
  EXPECT_EQ(titles(alert), Strings{"OK"});
  EXPECT_EQ(alert.buttons[0].keyEquivalent(), std::nullopt);
  EXPECT_EQ(alert.buttons[0].hasDestructiveAction(), std::nullopt);
  EXPECT_TRUE(world().toolRuns.empty());
}

TEST_F(Uninstall, BothFoldersAreBuiltBeforeEitherIsSearched) {
  uninstall();
  const Strings& events = world().events;
  ASSERT_GE(events.size(), 3u);
  // The home folder is looked up and both folders are probed before any bundle inside them is
  // checked.
  EXPECT_EQ(Strings(events.begin(), events.begin() + 3),
            (Strings{"home", "probe /Applications", "probe " + kHomeApplications}));
}

TEST_F(Uninstall, DiscoveryListsVerifiedCopiesInFolderOrder) {
  struct Case {
    const char* name;
    std::function<void(fake::World&)> layOut;
    std::string listed;  // the paths in the confirmation
  } cases[] = {
      {"only in the home folder",
       [](fake::World& w) { w.addBundle(kHomeApplications, fake::genuineInfoPlist()); },
       kHomeApplications + "/Kellix.app"},
      {"only in /Applications",
       [](fake::World& w) { w.addBundle("/Applications", fake::genuineInfoPlist()); },
       "/Applications/Kellix.app"},
      {"in both",
       [](fake::World& w) {
         // Home is laid out first, yet the listing starts with /Applications, so the order comes
         // from the search order and not from the tree.
         w.addBundle(kHomeApplications, fake::genuineInfoPlist());
         w.addBundle("/Applications", fake::genuineInfoPlist());
       },
       "/Applications/Kellix.app\n" + kHomeApplications + "/Kellix.app"},
      {"a spoilt copy in /Applications beside a genuine one at home",
       [](fake::World& w) {
         // This Info.plist lacks the CFBundlePackageType entry that the genuine plists in these
         // tests carry, and the copy is left out of the list.
         w.addBundle("/Applications",
                     fake::infoPlist({{"CFBundleIdentifier", "test.kellix.Archiver"},
                                      {"CFBundleExecutable", "Kellix"}}));
         w.addBundle(kHomeApplications, fake::genuineInfoPlist());
       },
       kHomeApplications + "/Kellix.app"},
  };
  for (const Case& c : cases) {
    SetUp();
    c.layOut(world());
    // The first button is Cancel, so only the confirmation is shown and nothing is removed.
    answerConfirmation(platform::kAlertFirstButtonReturn);

    uninstall();

    ASSERT_EQ(world().alerts.size(), 1u) << c.name;
    EXPECT_EQ(world().alerts[0].informativeText, kPrefix + c.listed) << c.name;
  }
}

TEST_F(Uninstall, ConfirmationAlertOffersCancelOnReturnAndADestructiveMove) {
  using platform::FileURL;
  // Only the path of each Installation reaches the alert text.
  const Installation one{FileURL::fileURLWithPath("/Applications/Kellix.app", true), 1, 2};
  const Installation two{FileURL::fileURLWithPath("/Users/ada/My Apps/Kellix.app", true), 3, 4};
  struct Case {
    std::vector<Installation> list;
    std::string informative;
  } cases[] = {
      {{one}, kPrefix + "/Applications/Kellix.app"},
      {{one, two}, kPrefix + "/Applications/Kellix.app\n/Users/ada/My Apps/Kellix.app"},
      {{two, one}, kPrefix + "/Users/ada/My Apps/Kellix.app\n/Applications/Kellix.app"},
  };
  // Paths are listed in the order given, with no sorting, as the two reversed cases show.
  for (const Case& c : cases) {
    platform::Alert alert = confirm(c.list);
    EXPECT_EQ(alert.alertStyle(), platform::AlertStyle::warning);  // set, not a default
    EXPECT_EQ(alert.messageText(), "Move Kellix to the Trash?");
    EXPECT_EQ(alert.informativeText(), c.informative);
    ASSERT_EQ(alert.buttons().size(), 2u);
    EXPECT_EQ(alert.buttons()[0].title(), "Cancel");
    EXPECT_EQ(alert.buttons()[0].keyEquivalent(), "\r");
    EXPECT_EQ(alert.buttons()[0].hasDestructiveAction(), std::nullopt);
    EXPECT_EQ(alert.buttons()[1].title(), "Move to Trash");
    EXPECT_EQ(alert.buttons()[1].keyEquivalent(), std::nullopt);
    EXPECT_EQ(alert.buttons()[1].hasDestructiveAction(), true);
    // Return and Escape both go to Cancel at index 0, so neither key can choose the destructive
    // button.
    EXPECT_EQ(alert.returnButtonIndex(), 0u);
    EXPECT_EQ(alert.escapeButtonIndex(), 0u);
  }
  // Building the alert shows nothing.
  EXPECT_TRUE(world().alerts.empty());
}

TEST_F(Uninstall, AnyAnswerButMoveToTrashChangesNothing) {
  // Only kMoveToTrashAnswer leads to a removal; each of these answers leaves the tree as it was
  // and shows no report.
  for (long answer : {1000L, 1002L, 0L, -1000L, 1L}) {
    SetUp();
    world().addBundle("/Applications", fake::genuineInfoPlist());
    answerConfirmation(answer);

    uninstall();

    EXPECT_EQ(world().alerts.size(), 1u) << answer;
    EXPECT_TRUE(world().trashed.empty()) << answer;
    EXPECT_TRUE(world().eventsOf("trash").empty()) << answer;
    EXPECT_EQ(world().toolRuns.size(), 1u) << answer;  // the discovery's signature check only
  }
}

// The report for each combination of outcomes.
struct ReportCase {
  const char* name;
  std::function<void(fake::World&)> layOut;
  std::string title;
  std::string text;
};

const std::string kHomeCopy = kHomeApplications + "/Kellix.app";
// Added under a trashed path when unregistration failed, that is, for a trashedWithoutRefresh
// result.
const std::string kFinderLine =
    "\nFinder could not refresh its file association. Eject the disk image and reopen Finder.";

// Makes the home copy's removal fail with the quit message.
void runningFromHome(fake::World& w) {
  w.running["test.kellix.Archiver"] = {
      platform::RunningApplication(platform::FileURL::fileURLWithPath(kHomeCopy, true))};
}

// Each copy gets one paragraph, in list order, separated by a blank line: "Moved to Trash: path"
// for a move, or the path and the failure message on two lines; any failure changes the title.
const ReportCase kReports[] = {
    {"trashed", [](fake::World& w) { w.addBundle("/Applications", fake::genuineInfoPlist()); },
     "Kellix moved to the Trash", "Moved to Trash: /Applications/Kellix.app"},
    {"trashed without refresh",
     [](fake::World& w) {
       w.addBundle("/Applications", fake::genuineInfoPlist());
       // With no tool, unregistration fails but the copy is still moved.
       w.tools.erase(kLsregister);
     },
     "Kellix moved to the Trash", "Moved to Trash: /Applications/Kellix.app" + kFinderLine},
    {"failed then trashed",
     [](fake::World& w) {
       w.addBundle("/Applications", fake::genuineInfoPlist());
       w.addBundle(kHomeApplications, fake::genuineInfoPlist());
       w.running["test.kellix.Archiver"] = {platform::RunningApplication(
           platform::FileURL::fileURLWithPath("/Applications/Kellix.app", true))};
     },
     "Some apps could not be removed",
     "/Applications/Kellix.app\nQuit Kellix and open the uninstaller again.\n\nMoved to Trash: " +
         kHomeCopy},
    {"trashed then failed",
     [](fake::World& w) {
       w.addBundle("/Applications", fake::genuineInfoPlist());
       w.addBundle(kHomeApplications, fake::genuineInfoPlist());
       runningFromHome(w);
     },
     "Some apps could not be removed",
     "Moved to Trash: /Applications/Kellix.app\n\n" + kHomeCopy +
         "\nQuit Kellix and open the uninstaller again."},
    {"two failures",
     [](fake::World& w) {
       w.addBundle("/Applications", fake::genuineInfoPlist());
       w.addBundle(kHomeApplications, fake::genuineInfoPlist());
       // The trash error applies to every move, so both copies fail with the same message.
       w.trashError = "No trash here.";
     },
     "Some apps could not be removed",
     "/Applications/Kellix.app\nNo trash here. You can move this app to the Trash in Finder and "
     "approve any permission request.\n\n" +
         kHomeCopy +
         "\nNo trash here. You can move this app to the Trash in Finder and approve any permission "
         "request."},
    {"one without refresh, one failed",
     [](fake::World& w) {
       w.addBundle("/Applications", fake::genuineInfoPlist());
       w.addBundle(kHomeApplications, fake::genuineInfoPlist());
       w.tools.erase(kLsregister);
       runningFromHome(w);
     },
     "Some apps could not be removed",
     "Moved to Trash: /Applications/Kellix.app" + kFinderLine + "\n\n" + kHomeCopy +
         "\nQuit Kellix and open the uninstaller again."},
};

class UninstallReport : public Uninstall, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(UninstallReport, OneParagraphPerCopyUnderOneTitle) {
  GetParam().layOut(world());
  // Confirming makes the run go on to the removals and then exactly one report alert.
  answerConfirmation(kMoveToTrashAnswer);

  uninstall();

  ASSERT_EQ(world().alerts.size(), 2u);
  const fake::ShownAlert& report = world().alerts[1];
  EXPECT_EQ(report.style, std::nullopt);  // the platform's default style stands
  EXPECT_EQ(report.messageText, GetParam().title);
  EXPECT_EQ(report.informativeText, GetParam().text);
  EXPECT_EQ(titles(report), Strings{"OK"});
  EXPECT_EQ(report.buttons[0].keyEquivalent(), std::nullopt);
  EXPECT_EQ(report.buttons[0].hasDestructiveAction(), std::nullopt);
  // Nothing is shown between the confirmation and the report.
  EXPECT_EQ(world().eventsOf("alert"), (Strings{"Move Kellix to the Trash?", GetParam().title}));
}

INSTANTIATE_TEST_SUITE_P(Outcomes, UninstallReport, ::testing::ValuesIn(kReports), caseName);

TEST_F(Uninstall, SameBundleThroughBothFoldersIsListedTwiceAndFailsTheSecondTime) {
  // A home folder of "/" makes both search folders the same directory.
  world().home = "/";
  world().addBundle("/Applications", fake::genuineInfoPlist());
  answerConfirmation(kMoveToTrashAnswer);

  uninstall();

  ASSERT_EQ(world().alerts.size(), 2u);
  EXPECT_EQ(world().alerts[0].informativeText,
            kPrefix + "/Applications/Kellix.app\n/Applications/Kellix.app");
  EXPECT_EQ(world().alerts[1].messageText, "Some apps could not be removed");
  EXPECT_EQ(world().alerts[1].informativeText,
            "Moved to Trash: /Applications/Kellix.app\n\n/Applications/Kellix.app\nThis "
            "installation changed. Reopen the uninstaller to check it again.");
  // The first removal trashes the bundle, so the second entry finds it gone and fails as a changed
  // installation.
  EXPECT_EQ(world().trashed, Strings{"/Applications/Kellix.app"});
}

TEST_F(Uninstall, RemovalsRunInListOrderEachAfterTheOther) {
  world().addBundle("/Applications", fake::genuineInfoPlist());
  world().addBundle(kHomeApplications, fake::genuineInfoPlist());
  answerConfirmation(kMoveToTrashAnswer);

  uninstall();

  EXPECT_EQ(world().eventsOf("trash"), (Strings{"/Applications/Kellix.app", kHomeCopy}));
  Strings unregistered;
  for (const fake::ToolRun& run : world().toolRuns) {
    // arguments.at(1) is the path after the flag; with the tool always exiting 0 no "-f" run
    // happens, so every run here is an unregistration.
    if (run.path == kLsregister) unregistered.push_back(run.arguments.at(1));
  }
  EXPECT_EQ(unregistered, (Strings{"/Applications/Kellix.app", kHomeCopy}));
  // The report is the last event, after both removals.
  EXPECT_EQ(world().events.back(), "alert Kellix moved to the Trash");
}

// A termination request (a signal) at each point of a run: the run ends at
// the next point where no copy is half-removed, moves nothing more and shows
// no further alert.
TEST_F(Uninstall, TerminationRequestEndsTheRunAtTheNextSafePoint) {
  struct Case {
    const char* name;
    // The signature check whose start brings the request (1 = the first).
    int duringSignatureCheck = 0;
    // The unregistration whose run brings the request.
    int duringUnregistration = 0;
    // The confirmation's answer, given as the request arrives.
    std::optional<long> atConfirmation;
    Strings alerts;
    Strings trashed;
    Strings unregistered;
  };
  const std::string system = "/Applications/Kellix.app";
  // Signature checks are counted across the whole run: discovery makes the first two, one per
  // copy, so 3 is the first copy's re-verification inside moveToTrash.
  const Case cases[] = {
      {"during discovery: the next folder is not searched, no alert",
       1,
       0,
       std::nullopt,
       {},
       {},
       {}},
      {"at the confirmation, answered by the request as end of input",
       0,
       0,
       platform::kAlertFirstButtonReturn,
       {"Move Kellix to the Trash?"},
       {},
       {}},
      {"as Move to Trash is chosen: nothing moves",
       0,
       0,
       kMoveToTrashAnswer,
       {"Move Kellix to the Trash?"},
       {},
       {}},
      {"during the first copy's verification: it is not touched",
       3,
       0,
       std::nullopt,
       {"Move Kellix to the Trash?"},
       {},
       {}},
      {"during the first copy's unregistration: it settles, the second is not touched",
       0,
       1,
       std::nullopt,
       {"Move Kellix to the Trash?"},
       {system},
       {system}},
      {"during the second copy's unregistration: both settle, no report",
       0,
       2,
       std::nullopt,
       {"Move Kellix to the Trash?"},
       {system, kHomeCopy},
       {system, kHomeCopy}},
  };
  for (const Case& c : cases) {
    SetUp();
    world().addBundle("/Applications", fake::genuineInfoPlist());
    world().addBundle(kHomeApplications, fake::genuineInfoPlist());
    // Shared pointers let the counters survive the lambda's copies inside std::function and stay
    // readable after the run.
    auto signatureChecks = std::make_shared<int>(0);
    world().tools["/usr/bin/codesign"] = [c, signatureChecks](const fake::ToolRun&) {
      if (++*signatureChecks == c.duringSignatureCheck) fake::world().terminationRequested = true;
      return 0;
    };
    auto unregistrations = std::make_shared<int>(0);
    world().tools[kLsregister] = [c, unregistrations](const fake::ToolRun& run) {
      // Only "-u" runs are counted, so a later "-f" run cannot raise the request.
      if (run.arguments.at(0) == "-u" && ++*unregistrations == c.duringUnregistration) {
        fake::world().terminationRequested = true;
      }
      return 0;
    };
    world().answerAlert = [c](const platform::Alert& alert) {
      if (alert.messageText() != "Move Kellix to the Trash?") {
        return platform::kAlertFirstButtonReturn;
      }
      // The request arrives while the confirmation is being answered, so it is pending when the
      // answer is acted on.
      if (c.atConfirmation) {
        fake::world().terminationRequested = true;
        return *c.atConfirmation;
      }
      return kMoveToTrashAnswer;
    };

    uninstall();

    Strings alerts;
    for (const fake::ShownAlert& alert : world().alerts) alerts.push_back(alert.messageText);
    EXPECT_EQ(alerts, c.alerts) << c.name;
    EXPECT_EQ(world().trashed, c.trashed) << c.name;
    Strings unregistered;
    for (const fake::ToolRun& run : world().toolRuns) {
      if (run.path == kLsregister) unregistered.push_back(run.arguments.at(1));
    }
    EXPECT_EQ(unregistered, c.unregistered) << c.name;
    // Discovery stops after the first check, so the home folder's copy is never checked.
    if (c.duringSignatureCheck == 1) {
      EXPECT_EQ(*signatureChecks, 1) << c.name;
    }
  }
}

// Without a request, the report is shown as ever: the request is the only
// thing that keeps it off the screen.
TEST_F(Uninstall, ReportIsShownWhenNoTerminationRequestCame) {
  world().addBundle("/Applications", fake::genuineInfoPlist());
  answerConfirmation(kMoveToTrashAnswer);
  // Without a request the report is shown as the second alert.
  uninstall();
  ASSERT_EQ(world().alerts.size(), 2u);
  EXPECT_EQ(world().alerts[1].messageText, "Kellix moved to the Trash");
}

}  // namespace
}  // namespace uk
