// The window and serve mode live in a module (tessaly-page-host.so), so the engine commands
// start without loading WebKitGTK, GTK and libsoup. The module sits beside the executable in a
// build tree and in ../lib/tessaly/ beside bin/ in an installation.
#pragma once

#include "host/cli.h"

namespace tsy::host {

// The module's entry points; the executable finds them by these names.
constexpr const char* kPageHostFile = "tessaly-page-host.so";
constexpr const char* kInstalledPageHostDir = "../lib/tessaly/";
constexpr const char* kWindowEntry = "tsy_page_host_window";
constexpr const char* kServeEntry = "tsy_page_host_serve";
using PageHostEntry = int (*)(const cli::Args*);

// Inside the module: tessaly [--smoke-test OUT.png] [--] [FILE] and tessaly serve [--port N].
int runWindow(const cli::Args& args);
int runServeMode(const cli::Args& args);

}  // namespace tsy::host
