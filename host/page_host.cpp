// The module's exported entry points; everything else in it stays behind them.
#include "host/page_host.h"

extern "C" {

__attribute__((visibility("default"))) int tsy_page_host_window(const tsy::cli::Args* args) {
  return tsy::host::runWindow(*args);
}

__attribute__((visibility("default"))) int tsy_page_host_serve(const tsy::cli::Args* args) {
  return tsy::host::runServeMode(*args);
}

}  // extern "C"
