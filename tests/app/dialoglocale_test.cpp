// The dialog's numbers under a locale whose decimal point is a comma. The toolkit takes
// the locale from the environment when the program starts, so the dialog runs in a
// process of its own, started with such a locale; one is built for the test when the
// machine has none.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <map>
#include <string>

#include "tests/support/decimalcommalocale.h"

namespace {

// The probe's environment: the locale, and Qt's offscreen platform.
QProcessEnvironment environmentWith(const testing_support::DecimalCommaLocale& locale) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  if (!locale.locPath().empty()) environment.insert("LOCPATH", QString::fromStdString(locale.locPath().string()));
  environment.insert("LC_ALL", testing_support::DecimalCommaLocale::kName);
  environment.insert("LANG", testing_support::DecimalCommaLocale::kName);
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  return environment;
}

// Runs the probe and returns its lines as key and rest.
std::map<std::string, std::string> runProbe(const QProcessEnvironment& environment, const QStringList& state) {
  QProcess probe;
  probe.setProcessEnvironment(environment);
  probe.start(DIALOG_REFRESH_PROBE_PATH, state);
  EXPECT_TRUE(probe.waitForFinished(60000));
  EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
  std::map<std::string, std::string> lines;
  for (const QString& line : QString::fromUtf8(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
    const qsizetype space = line.indexOf(' ');
    lines[line.left(space).toStdString()] = line.mid(space + 1).toStdString();
  }
  return lines;
}

TEST(DialogUnderACommaLocale, ShowsNumbersWithAPoint) {
  const testing_support::DecimalCommaLocale locale;
  if (!locale.usable()) GTEST_SKIP() << "no locale with a decimal comma: " << locale.why();

  const auto shown = runProbe(environmentWith(locale), {"12.25", "-3.5", "1e20", "1.5707963267948966", "0.5", "-0.25"});
  // Proof that the toolkit did switch the process to the comma locale.
  if (shown.count("decimal-point") == 0 || shown.at("decimal-point") != ",") {
    GTEST_SKIP() << "the locale did not take effect in the dialog's process";
  }
  const std::map<std::string, std::string> expected = {
      {"1004", "12.250000"}, {"1005", "-3.500000"}, {"1006", "100000000000000000000.000000"},
      {"1013", "90.000000"}, {"1010", "28.647890"}, {"1011", "-14.323945"},
  };
  for (const auto& [id, text] : expected) {
    ASSERT_EQ(shown.count(id), 1u) << id;
    EXPECT_EQ(shown.at(id), text) << id;
  }
}

}  // namespace
