// The dialog's numbers under a locale whose decimal point is a comma. The toolkit takes
// the locale from the environment when the program starts, so the dialog runs in a
// process of its own, started with such a locale; one is built for the test when the
// machine has none.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <locale.h>
#include <map>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr const char* kLocaleName = "de_DE.UTF-8";

bool localeExists(const char* name) {
  const locale_t locale = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return false;
  freelocale(locale);
  return true;
}

// A German locale, the machine's own or one compiled into a folder of the test's
// working directory (removed again at the end), which LOCPATH then points at.
class CommaLocale {
 public:
  CommaLocale() {
    if (localeExists(kLocaleName)) {
      usable_ = true;
      return;
    }
    folder_ = fs::current_path() / ("locales-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    QProcess localedef;
    localedef.setProcessChannelMode(QProcess::MergedChannels);
    localedef.start("localedef", {"-i", "de_DE", "-f", "UTF-8", QString::fromStdString((folder_ / kLocaleName).string())});
    if (!localedef.waitForFinished(120000)) {
      why_ = "localedef could not be run: " + localedef.errorString().toStdString();
      return;
    }
    // localedef may warn and still write the locale.
    usable_ = fs::exists(folder_ / kLocaleName / "LC_NUMERIC");
    if (!usable_) why_ = "localedef made no locale: " + localedef.readAll().toStdString();
  }
  ~CommaLocale() {
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
  }
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;

  bool usable() const { return usable_; }
  const std::string& why() const { return why_; }

  QProcessEnvironment environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!folder_.empty()) environment.insert("LOCPATH", QString::fromStdString(folder_.string()));
    environment.insert("LC_ALL", kLocaleName);
    environment.insert("LANG", kLocaleName);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    return environment;
  }

 private:
  fs::path folder_;
  bool usable_ = false;
  std::string why_;
};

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
  const CommaLocale locale;
  if (!locale.usable()) GTEST_SKIP() << "no locale with a decimal comma: " << locale.why();

  const auto shown = runProbe(locale.environment(), {"12.25", "-3.5", "1e20", "1.5707963267948966", "0.5", "-0.25"});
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
