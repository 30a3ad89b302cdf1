// The tessaly executable: the desktop window and the headless subcommands.
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

constexpr const char* kUsage =
    "Usage: tessaly [COMMAND] [OPTIONS]\n"
    "\n"
    "Tessaly: a workbench for life-science figures and data.\n"
    "\n"
    "Options:\n"
    "  --version   print the version and exit\n"
    "  --help      print this help and exit\n";

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--version") {
      std::printf("Tessaly %s\n", TESSALY_VERSION);
      return 0;
    }
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    std::fprintf(stderr, "tessaly: unknown argument '%s'\n\n%s", argv[i], kUsage);
    return 2;
  }
  std::fputs(kUsage, stdout);
  return 0;
}
