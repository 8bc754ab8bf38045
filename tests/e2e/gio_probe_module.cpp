// A GIO module that does, as GIO loads it, what gvfs's module does
// (gvfs_have_session_bus, from its g_io_module_load): it asks for the user's
// runtime folder, which GLib makes as ~/.cache when XDG_RUNTIME_DIR is unset.
// It also records each process that loaded it in /var/log/uk-e2e/gio-modules,
// one line with the process's executable. Placed in a sandbox's GIO module
// folder, it stands for a desktop's modules on a machine that has none. It
// implements no extension point.

#include <gio/gio.h>
#include <unistd.h>

#include <fstream>
#include <string>

extern "C" {

G_MODULE_EXPORT void g_io_module_load(GIOModule*) {
  char executable[4096];
  const ssize_t length = readlink("/proc/self/exe", executable, sizeof executable);
  std::ofstream("/var/log/uk-e2e/gio-modules", std::ios::app)
      << std::string(executable, length > 0 ? length : 0) << '\n';
  g_get_user_runtime_dir();
}

G_MODULE_EXPORT void g_io_module_unload(GIOModule*) {}

}  // extern "C"
