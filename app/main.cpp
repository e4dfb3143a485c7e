// The lumorra program: the operator dialog over the scene generation and the
// middleware threads. Run it in a working directory that holds Lumorraconfig.xml and
// config.txt; it takes no command-line options but --help.

#include <cstdio>
#include <cstring>

#include "app/lumorraapp.h"
#include "app/xlibthreads.h"

namespace {

void printUsage() {
  std::fputs(
      "Usage: lumorra [--help]\n"
      "The operator's console of the Lumorra scene generator. Run it in a working directory\n"
      "holding Lumorraconfig.xml (the scene: models, model directories, the destination of the\n"
      "frame stream) and config.txt (the middleware: TENA.ORBdefaultInitRef,\n"
      "TENA.executionName, TENA.sessionName; Lumorra.pollingTrace=off silences the polling\n"
      "thread's per-cycle lines). lumorra-config checks such a directory beforehand.\n"
      "\n"
      "The dialog: \"Start Scene Generation\" opens the 512x256 render window and streams every\n"
      "fifth frame as one JPEG per UDP datagram to port 2000 of multicast_address; \"Join TENA\"\n"
      "joins the execution and follows the emulated vehicle; \"Resign TENA\" leaves it; EXIT\n"
      "ends the program. The status bar's second pane tells the middleware's state and any\n"
      "problem found in the configuration files. In the render window, Escape ends the scene\n"
      "(the window stays until EXIT); w, l, t and b switch polygon mode, lighting, texturing\n"
      "and back-face culling.\n"
      "\n"
      "Exit status: 0; 255 when Lumorraconfig.xml cannot be parsed at Start; 2 for any\n"
      "command-line argument but --help.\n",
      stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    // Asked before the toolkit starts, so that no display is needed and no dialog opens.
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
      printUsage();
      return 0;
    }
    std::fprintf(stderr, "lumorra: unknown option '%s'; lumorra takes no options (see --help)\n", argv[1]);
    return 2;
  }
  initXlibThreads();
  int status = 0;
  {
    CLumorraApp app(argc, argv);
    status = app.run();
  }
  return status;
}
