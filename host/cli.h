// The tessaly command line: one function per subcommand, each in its own file.
#pragma once

#include <string_view>
#include <vector>

namespace tsy::cli {

using Args = std::vector<std::string_view>;

// Each returns the process exit code: 0 done, 1 failed (message on standard error), 2 bad usage.
int runEngine(const Args& args);   // tessaly engine: JSON requests in, JSON answers out, one per line
int runModules(const Args& args);  // tessaly modules [--json]
int runRender(const Args& args);   // tessaly render MODULE --seed CODE ... -o FILE.png
int runExport(const Args& args);   // tessaly export MODULE --seed CODE ... --out DIR
int runDesktop(const Args& args);  // tessaly [--smoke-test OUT.png] [--] [FILE]: the window
int runServe(const Args& args);    // tessaly serve [--port N]
int runPack(const Args& args);     // tessaly pack MODULE --seed CODE ... -o FILE.tsyproj
int runOpen(const Args& args);     // tessaly open FILE: 0 when readable, 1 when refused
int runVerify(const Args& args);   // tessaly verify FILE...: 0 whatever it finds, 2 bad usage
int runMeasure(const Args& args);  // tessaly measure FILE [--set key=value]... --out DIR | --robustness
int runLanes(const Args& args);    // tessaly lanes IMAGE [--set key=value]... --out DIR
int runBoard(const Args& args);    // tessaly board PLAN.json|BOARD.tsyproj [--source FILE]... --out DIR

}  // namespace tsy::cli
