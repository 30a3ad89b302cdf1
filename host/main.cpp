// The tessaly executable: the desktop window and the headless subcommands.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "engine/core/app_info.h"
#include "host/cli.h"

namespace {

// Printed to standard output for --help and to standard error after an unknown command. Both calls
// treat it as plain text, not as a format, so a percent sign would need no escaping. It is not
// built from kSubcommands, so a new row there needs its own entry here.
constexpr const char* kUsage =
    "Usage: tessaly [COMMAND] [OPTIONS]\n"
    "       tessaly [--] FILE.tsyproj\n"
    "\n"
    "Tessaly: a workbench for life-science figures and data. Without a command it opens the\n"
    "workbench window; with a project file it opens the window with that project (put \"--\"\n"
    "before a file whose name could be taken for a command or an option).\n"
    "\n"
    "Commands:\n"
    "  serve [--port N]       serve the workbench to a browser on 127.0.0.1 (no display needed);\n"
    "                         prints the address to open, with its one-time token\n"
    "  engine                 answer engine requests: one JSON request per line on standard input,\n"
    "                         one JSON answer per line on standard output (bytes as Base64)\n"
    "  modules [--json]       list the module catalogue (--json: the module metas)\n"
    "  render MODULE --seed CODE [--param key=value]... [--style key=value]...\n"
    "         [--lang zh|en] [--view MODE] [--scale S] -o FILE.png\n"
    "                         write the preview figure as PNG with its provenance keys\n"
    "  export MODULE --seed CODE [--param key=value]... [--style key=value]... [--purpose ID]\n"
    "         [--scale N] [--dpi N] [--lang zh|en] [--view MODE] [--clean-annotated]\n"
    "         [--spec FILE|-] [--force] --out DIR\n"
    "                         write the export bundle (PNG, CSV, XLSX, SVG, manifest) into DIR;\n"
    "                         --spec takes a whole figure spec as JSON, the flags override it;\n"
    "                         existing files are kept unless --force\n"
    "  pack MODULE --seed CODE [--param key=value]... [--style key=value]... [--purpose ID]\n"
    "       [--lang zh|en] [--scale N] [--dpi N] [--name NAME] [--spec FILE|-] [--force]\n"
    "       -o FILE.tsyproj\n"
    "                         write the figure's project file (its settings and numeric layers)\n"
    "  open FILE.tsyproj      print a project file's track, name and integrity checks; exit 1\n"
    "                         with the reason when it cannot be opened\n"
    "  verify [--known FINGERPRINT]... [--json] FILE...\n"
    "                         check exported files: the origin each states, its check code, the\n"
    "                         manifest hashes; prints one verdict per file and the conclusion\n"
    "  measure FILE [--sheet NAME] [--set key=value]... [--known FINGERPRINT]...\n"
    "          [--lang zh|en] [--scale N] [--dpi N] [--force] --out DIR\n"
    "                         analyse a measured table (CSV, TSV, TXT or XLSX) and write the\n"
    "                         measured export bundle (PNG, XLSX, legend draft, SVG, manifest);\n"
    "                         --set takes analysis settings by dotted key, e.g.\n"
    "                         variable.name=体重, design.reference=对照, style.test=welch,\n"
    "                         steps='[{\"kind\":\"exclude-rule\",\"rule\":\"grubbs\"}]'\n"
    "  measure FILE --robustness [...]\n"
    "                         print the robustness report (with --out, also write the bundle)\n"
    "  lanes IMAGE [--set key=value]... [--known FINGERPRINT]... [--lang zh|en] [--scale N]\n"
    "        [--dpi N] [--force] --out DIR\n"
    "                         quantify the bands of a blot or gel image (PNG, JPEG, 8/16-bit TIFF)\n"
    "                         by lane profiles, print the bands table and write the lane bundle\n"
    "                         (PNG, SVG, XLSX, manifest); --set takes lane settings, e.g. lanes=8,\n"
    "                         baseline=minimum, polarity=dark, labels='[\"ctrl\",\"A\"]',\n"
    "                         rois='[{\"x\":0.05,\"y\":0.3,\"w\":0.9,\"h\":0.2}]', control=1\n"
    "  board PLAN.json|BOARD.tsyproj [--source FILE]... [--known FINGERPRINT]... [--scale N]\n"
    "        [--dpi N] [--force] --out DIR\n"
    "                         build a figure board and write its bundle (PNG, SVG, panel list,\n"
    "                         manifest); --source imports a table or image a measured slot uses,\n"
    "                         a board project brings its own\n"
    "\n"
    "Options:\n"
    "  --version              print the version and exit\n"
    "  --help                 print this help and exit\n";

// The name must equal the whole first argument; what run returns becomes the exit code.
struct Subcommand {
  std::string_view name;
  int (*run)(const tsy::cli::Args&);
};

// Matches are exact, so the order of rows does not matter while the names differ. A row wins over
// a file of the same name: "tessaly board" runs the subcommand, and "tessaly -- board" goes to the
// window.
constexpr Subcommand kSubcommands[] = {
    {"engine", &tsy::cli::runEngine},
    {"modules", &tsy::cli::runModules},
    {"render", &tsy::cli::runRender},
    {"export", &tsy::cli::runExport},
    {"serve", &tsy::cli::runServe},
    {"pack", &tsy::cli::runPack},
    {"open", &tsy::cli::runOpen},
    {"verify", &tsy::cli::runVerify},
    {"measure", &tsy::cli::runMeasure},
    {"lanes", &tsy::cli::runLanes},
    {"board", &tsy::cli::runBoard},
};

// A first argument that is no command and no option opens the window when it names a project
// file: a name ending in .tsyproj (opened or refused by the page), or any existing regular file.
bool namesProjectFile(std::string_view arg) {
  // Stops anything that looks like an option before the disk is asked, so a mistyped option is
  // reported as unknown even if a file has that name.
  if (arg.empty() || arg.starts_with("-")) return false;
  constexpr std::string_view kExtension = ".tsyproj";
  // Strictly longer, so the bare name ".tsyproj" does not pass by its extension and counts only if
  // such a regular file exists.
  if (arg.size() > kExtension.size()) {
    std::string tail(arg.substr(arg.size() - kExtension.size()));
    // Lowers ASCII letters only, whatever the locale, so FIGURE.TSYPROJ matches as well.
    for (char& c : tail) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    // Returns without touching the disk, so a missing project file still leads to the window and
    // not to "unknown command".
    if (tail == kExtension) return true;
  }
  struct stat info {};
  // The copy supplies the terminating null that stat needs and a string_view does not promise.
  // stat follows symbolic links, so a link to a regular file counts, while a folder does not.
  return ::stat(std::string(arg).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

// The order of the tests decides what the first word means: the window cases, then version and
// help, then the subcommands, and a file name last. The test for no arguments has to come first,
// because everything after it reads args[0]. Version and help exit with 0, an unknown word with 2,
// and the rest with the code of the function they call.
int main(int argc, char** argv) {
  // Skips the program name, so args[0] is the first word the user typed.
  const tsy::cli::Args args(argv + 1, argv + argc);
  // The hidden --smoke-test OUT.png opens the window, checks one render and snapshots it.
  if (args.empty() || args[0] == "--smoke-test" || args[0] == "--") return tsy::cli::runDesktop(args);
  // Only the first word is looked at, so "render --version" hands the option to render.
  if (args[0] == "--version") {
    std::printf("%s\n", std::string(tsy::kAppLine).c_str());
    return 0;
  }
  if (args[0] == "--help" || args[0] == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  for (const Subcommand& sub : kSubcommands) {
    // The subcommand's own name is cut off: "open a.tsyproj" passes on just "a.tsyproj".
    if (args[0] == sub.name) return sub.run(tsy::cli::Args(args.begin() + 1, args.end()));
  }
  // Passes the full list, unlike the subcommands, because here the first word is the file itself.
  if (namesProjectFile(args[0])) return tsy::cli::runDesktop(args);
  // Goes to standard error, so a script reading standard output gets none of it.
  std::fprintf(stderr, "tessaly: unknown command '%s'\n\n%s", argv[1], kUsage);
  return 2;
}
