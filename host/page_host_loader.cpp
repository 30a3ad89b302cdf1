// tessaly (no command, or a project file) and tessaly serve: load the page host module and hand
// it the arguments. Only two fixed places relative to the executable are tried, never a search
// path: beside it (a build tree), then ../lib/tessaly/ (an installation).
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/cli.h"
#include "host/page_host.h"

namespace tsy::cli {

namespace {

std::string executableFolder() {
  std::string self(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= self.size()) return {};
  self.resize(static_cast<std::size_t>(length));
  const std::size_t slash = self.rfind('/');
  return slash == std::string::npos ? std::string() : self.substr(0, slash + 1);
}

int runPageHost(const char* entry, const Args& args) {
  const std::string folder = executableFolder();
  if (folder.empty()) {
    std::fprintf(stderr, "tessaly: cannot find the folder of the executable\n");
    return 1;
  }
  const std::string candidates[] = {folder + host::kPageHostFile,
                                    folder + host::kInstalledPageHostDir + host::kPageHostFile};
  std::string path;
  for (const std::string& candidate : candidates) {
    if (::access(candidate.c_str(), F_OK) == 0) {
      path = candidate;
      break;
    }
  }
  // Neither present: dlopen of the first names the missing file in its message.
  if (path.empty()) path = candidates[0];
  // Never unloaded: GTK and WebKit do not survive being unmapped.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    std::fprintf(stderr,
                 "tessaly: the window and serve mode cannot start: %s\n"
                 "They need WebKitGTK 4.1, GTK 3 and libsoup 3 (./dev installs them); the command-line jobs "
                 "work without them.\n",
                 ::dlerror());
    return 1;
  }
  auto run = reinterpret_cast<host::PageHostEntry>(::dlsym(module, entry));
  if (run == nullptr) {
    std::fprintf(stderr, "tessaly: %s does not belong to this version of tessaly\n", path.c_str());
    return 1;
  }
  return run(&args);
}

}  // namespace

int runDesktop(const Args& args) { return runPageHost(host::kWindowEntry, args); }
int runServe(const Args& args) { return runPageHost(host::kServeEntry, args); }

}  // namespace tsy::cli
