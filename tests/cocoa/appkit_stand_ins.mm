// Stand-ins, for the GNUstep build only, for the AppKit calls that the Cocoa
// platform makes and GNUstep lacks. A test that passes through one of these
// proves the stand-in, not Apple's implementation.

#import <AppKit/AppKit.h>

// The category replaces GNUstep's own abortModal below, on purpose.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wobjc-protocol-method-implementation"
@implementation NSApplication (UKAppleAPI)

// Apple: sets whether the application has a Dock icon and menu bar. GNUstep
// has no Dock; every application is a regular one.
- (BOOL)setActivationPolicy:(NSApplicationActivationPolicy)activationPolicy {
  return activationPolicy == NSApplicationActivationPolicyRegular;
}

// Apple (macOS 14): asks to become the active application.
- (void)activate {
  [self activateIgnoringOtherApps:YES];
}

// Apple: ends the modal loop from anywhere, a timer in the modal mode
// included, and runModalForWindow: answers NSModalResponseAbort. GNUstep's
// own raises NSAbortModalException, which its NSTimer's fire catches and
// logs (NSTimer.m), so from a timer it ends nothing. This one asks the loop
// to stop with Apple's answer and posts an event, since GNUstep's loop looks
// at the stop only after an event; it wakes to see that event when the
// caller's timer next fires, and the caller asks again until the loop ends.
- (void)abortModal {
  [self stopModalWithCode:NSModalResponseAbort];
  [self postEvent:[NSEvent otherEventWithType:NSApplicationDefined
                                     location:NSZeroPoint
                                modifierFlags:0
                                    timestamp:0
                                 windowNumber:0
                                      context:nil
                                      subtype:0
                                        data1:0
                                        data2:0]
          atStart:YES];
}

@end
#pragma clang diagnostic pop

// Apple (macOS 11): a button whose action destroys data is drawn as such.
// GNUstep draws no such look; the mark is only kept, as the property is.
static NSHashTable* destructiveButtons() {
  static NSHashTable* buttons =
      [[NSHashTable alloc] initWithOptions:NSHashTableObjectPointerPersonality capacity:4];
  return buttons;
}

@implementation NSButton (UKAppleAPI)

- (BOOL)hasDestructiveAction {
  return [destructiveButtons() containsObject:self];
}

- (void)setHasDestructiveAction:(BOOL)hasDestructiveAction {
  if (hasDestructiveAction) {
    [destructiveButtons() addObject:self];
  } else {
    [destructiveButtons() removeObject:self];
  }
}

@end
