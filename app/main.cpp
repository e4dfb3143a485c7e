// The lumorra program: the operator dialog over the scene generation and the
// middleware threads. Run it in a working directory that holds Lumorraconfig.xml and
// config.txt; it takes no command-line options.

#include "app/lumorraapp.h"
#include "app/xlibthreads.h"

int main(int argc, char** argv) {
  initXlibThreads();
  int status = 0;
  {
    CLumorraApp app(argc, argv);
    status = app.run();
  }
  return status;
}
