// Stand-ins, for the GNUstep build only, for the AppKit calls that the Cocoa
// platform makes and GNUstep lacks. A test that passes through one of these
// proves the stand-in, not Apple's implementation.

#import <AppKit/AppKit.h>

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

@end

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
