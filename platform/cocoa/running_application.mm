// Running applications over AppKit's NSRunningApplication.

#import <AppKit/AppKit.h>

#include "platform/cocoa/string_conversions.h"
#include "platform/platform.h"

namespace uk::platform {

namespace {

// AppKit changes NSRunningApplication's properties, and NSWorkspace's list of
// running applications, only when the main run loop runs in a common mode
// (Apple's documentation of both), and this program turns it only inside an
// alert's runModal. Turning it once in the default mode, without waiting,
// lets AppKit take in what has reached us since (an application started or
// ended), so the list read next is as fresh as the check can know: one
// started later is one started after the check, which no check can refuse.
void takeInWhatChangedSinceTheLastTurn() {
  [NSRunLoop.mainRunLoop runMode:NSDefaultRunLoopMode beforeDate:NSDate.distantPast];
}

}  // namespace

std::optional<std::vector<RunningApplication>>
RunningApplication::runningApplicationsWithBundleIdentifier(std::string_view bundleIdentifier) {
  @autoreleasepool {
    takeInWhatChangedSinceTheLastTurn();
    NSString* identifier = toNSString(bundleIdentifier);
    if (identifier == nil) return std::vector<RunningApplication>{};
    std::vector<RunningApplication> applications;
    for (NSRunningApplication* application in
         [NSRunningApplication runningApplicationsWithBundleIdentifier:identifier]) {
      applications.emplace_back(toFileURL(application.bundleURL));
    }
    return applications;
  }
}

}  // namespace uk::platform
