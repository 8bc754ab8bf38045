// The running check of the Cocoa platform, on a Mac and in the GNUstep build:
// before it reads the list it lets the main run loop turn once, without
// waiting, since AppKit refreshes the list only on such a turn. A timer that
// is due shows the turn; one ten seconds off shows that the check does not
// wait.

#import <Foundation/Foundation.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "platform/platform.h"

// Counts its timer's firings. (The GNUstep build's runtime synthesizes no
// properties, so the count is a plain method.)
@interface UKTimerCount : NSObject {
  int fired_;
}
- (int)fired;
- (void)fire:(NSTimer*)timer;
@end

@implementation UKTimerCount
- (int)fired {
  return fired_;
}
- (void)fire:(NSTimer*)timer {
  ++fired_;
}
@end

namespace uk::platform {
namespace {

// A timer on the main run loop's default mode that fires `seconds` from now
// (a second ago when negative: due at the next turn).
NSTimer* addTimer(UKTimerCount* count, NSTimeInterval seconds) {
  NSTimer* timer = [[NSTimer alloc] initWithFireDate:[NSDate dateWithTimeIntervalSinceNow:seconds]
                                            interval:0
                                              target:count
                                            selector:@selector(fire:)
                                            userInfo:nil
                                             repeats:NO];
  [NSRunLoop.mainRunLoop addTimer:timer forMode:NSDefaultRunLoopMode];
  return timer;
}

TEST(RunningApplicationCocoa, TurnsTheMainRunLoopWithoutWaitingBeforeEachCheck) {
  @autoreleasepool {
    UKTimerCount* due = [[UKTimerCount alloc] init];
    UKTimerCount* farOff = [[UKTimerCount alloc] init];
    addTimer(due, -1);
    // Ten seconds is far beyond what two checks that do not wait take; a
    // check that waited for something to happen would let it fire (or, with
    // nothing else to end the wait, be ended by the alarm).
    NSTimer* farOffTimer = addTimer(farOff, 10);
    alarm(60);
    EXPECT_TRUE(
        RunningApplication::runningApplicationsWithBundleIdentifier("test.kellix.Archiver"));
    EXPECT_EQ(due.fired, 1);

    // Each check turns it afresh.
    addTimer(due, -1);
    EXPECT_TRUE(
        RunningApplication::runningApplicationsWithBundleIdentifier("test.kellix.Archiver"));
    alarm(0);
    EXPECT_EQ(due.fired, 2);
    EXPECT_EQ(farOff.fired, 0);
    [farOffTimer invalidate];
  }
}

}  // namespace
}  // namespace uk::platform
