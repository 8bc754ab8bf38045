// The environment GLib reads on Linux (the home folder, GIO's modules and
// settings store), settled over getenv/setenv and the user database before
// GLib reads it.

#include "platform/linux/home_environment.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <mutex>

namespace uk::platform::linux_home {

void settleHomeEnvironment() {
  static std::once_flag once;
  std::call_once(once, [] {
    const char* home = getenv("HOME");
    if (home == nullptr || home[0] != '/') {
      const passwd* user = getpwuid(getuid());
      const bool usable = user != nullptr && user->pw_dir != nullptr && user->pw_dir[0] == '/';
      setenv("HOME", usable ? user->pw_dir : "/", 1);
    }
    const char* data = getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] != '/') unsetenv("XDG_DATA_HOME");

    // GIO loads the modules of its module folder the first time it needs any
    // extension (g_vfs_get_default, as g_file_trash calls after a move): every
    // module in it, even with GIO_USE_VFS naming the built-in one, since
    // g_io_extension_point_get_extension_by_name loads them all first
    // (giomodule.c). gvfs's module asks g_get_user_runtime_dir() as it loads,
    // and with XDG_RUNTIME_DIR unset (su, sudo, ssh) GLib answers ~/.cache and
    // makes it. The uninstaller needs none of them: GIO's local files and
    // trash are built in, and it reads no remote place. What is given up is
    // gvfs's move of the bundle's own metadata (Files' emblems and notes) to
    // the trash. A module folder that is not a folder holds no module
    // (g_io_modules_scan_all_in_directory_with_scope stops when g_dir_open
    // fails).
    setenv("GIO_MODULE_DIR", "/dev/null", 1);
    unsetenv("GIO_EXTRA_MODULES");
    // GTK reads its own settings (org.gtk.Settings.*: the inspector's keys,
    // the file and colour choosers) through GSettings, whose dconf store makes
    // ~/.cache/dconf and whose keyfile store makes ~/.config/glib-2.0. Kept in
    // memory, they read their defaults; GTK 3 names no other schema, and the
    // theme and fonts of an X11 session come from XSETTINGS. Named, the memory
    // store is taken without GLib's message that settings will not be saved.
    setenv("GSETTINGS_BACKEND", "memory", 1);
  });
}

}  // namespace uk::platform::linux_home
