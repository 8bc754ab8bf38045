// Stand-ins, for the GNUstep build only, for the Foundation calls (and the
// Darwin posix_spawn action) that the Cocoa platform makes and GNUstep or
// glibc lacks. Each does what Apple documents for the call, as far as the
// tests here need it, over GNUstep and GLib. A test that passes through one
// of these proves the stand-in, not Apple's implementation.

#import <Foundation/Foundation.h>

#include <gio/gio.h>
#include <spawn.h>
#include <unistd.h>

@implementation NSFileManager (UKAppleAPI)

// Apple: the home folder of the user who runs the process. GNUstep's
// NSHomeDirectory answers the same question.
- (NSURL*)homeDirectoryForCurrentUser {
  return [NSURL fileURLWithPath:NSHomeDirectory() isDirectory:YES];
}

// Apple: moves the item into the Trash of its volume, or answers NO with an
// error. Here GIO's g_file_trash moves it into the freedesktop.org Trash, and
// its message becomes the error's description.
- (BOOL)trashItemAtURL:(NSURL*)url
      resultingItemURL:(NSURL**)outResultingURL
                 error:(NSError**)error {
  if (outResultingURL != nullptr) *outResultingURL = nil;
  GFile* file = g_file_new_for_path(url.path.fileSystemRepresentation);
  GError* failure = nullptr;
  const gboolean moved = g_file_trash(file, nullptr, &failure);
  g_object_unref(file);
  if (moved) return YES;
  if (error != nullptr) {
    NSString* description = [NSString stringWithUTF8String:failure->message];
    *error = [NSError errorWithDomain:NSCocoaErrorDomain
                                 code:NSFileWriteUnknownError
                             userInfo:@{NSLocalizedDescriptionKey : description}];
  }
  g_error_free(failure);
  return NO;
}

@end

// Darwin: with POSIX_SPAWN_CLOEXEC_DEFAULT every descriptor that no file
// action names closes in the child, and this action names one to keep: it
// clears close-on-exec, and fails the spawn with EBADF when the descriptor is
// not open in the child then (xnu's exec_handle_file_actions, PSFA_INHERIT).
// glibc's dup2 action onto the same number does both (its spawni, after
// Austin Group issue 411). glibc has no such flag; it is 0 in this build, and
// the call for 0 also closes every descriptor above the standard three, which
// is what the flag and three calls for 0 to 2 together do on Darwin.
extern "C" int posix_spawn_file_actions_addinherit_np(posix_spawn_file_actions_t* actions, int fd) {
  if (fd < STDIN_FILENO || fd > STDERR_FILENO) return EBADF;
  if (const int added = posix_spawn_file_actions_adddup2(actions, fd, fd); added != 0) return added;
  if (fd != STDIN_FILENO) return 0;
  return posix_spawn_file_actions_addclosefrom_np(actions, STDERR_FILENO + 1);
}
