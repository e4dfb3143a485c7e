// Starts the program's application object, which lets the toolkit take the locale
// from the environment as the program does, refreshes the dialog once with the
// emulator state given on the command line and prints what the six edits show.
//
//   dialog_refresh_probe X Y Z YAW ROLL PITCH   (radians for the angles)
//
// Output: "decimal-point <c>" with the process locale's decimal point, then one
// "<edit id> <text>" line per edit.

#include <QLineEdit>
#include <charconv>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/lumorraapp.h"
#include "app/lumorradlg.h"
#include "state/emulatorstate.h"

namespace {

bool readNumber(const char* text, double& value) {
  const char* end = text + std::strlen(text);
  const std::from_chars_result result = std::from_chars(text, end, value);
  return result.ec == std::errc() && result.ptr == end;
}

}  // namespace

int main(int argc, char** argv) {
  double values[6];
  if (argc != 7) return 2;
  for (int i = 0; i < 6; ++i) {
    if (!readNumber(argv[i + 1], values[i])) return 2;
  }
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);

  CLumorraApp app(argc, argv);
  EmulatorState.posX = values[0];
  EmulatorState.posY = values[1];
  EmulatorState.posZ = values[2];
  EmulatorState.yaw = values[3];
  EmulatorState.roll = values[4];
  EmulatorState.pitch = values[5];

  CLumorraDlg dialog;
  dialog.OnRefreshTimer(0);
  std::printf("decimal-point %s\n", std::localeconv()->decimal_point);
  for (const char* id : {"1004", "1005", "1006", "1013", "1010", "1011"}) {
    const QLineEdit* edit = dialog.findChild<QLineEdit*>(id);
    if (edit == nullptr) return 3;
    std::printf("%s %s\n", id, edit->text().toUtf8().constData());
  }
  return 0;
}
