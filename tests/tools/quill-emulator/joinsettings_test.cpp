// Where the emulator publishes: the command line first, then its config.txt.

#include <gtest/gtest.h>

#include <string>

#include "config/middlewareconfig.h"
#include "tools/quill-emulator/joinsettings.h"

namespace {

// commandLine holds endpoint, execution and session in that order, with empty strings for what was
// not given; withFile chooses between the config below and no file at all.
struct SettingsCase {
  const char* label;
  JoinSettings commandLine;
  bool withFile;
  JoinSettings expected;
};

class EmulatorJoinSettings : public testing::TestWithParam<SettingsCase> {};

TEST_P(EmulatorJoinSettings, CommandLineWinsAndTheFileFillsTheRest) {
  MiddlewareConfig file;
  // The file's values are used only where the command line left a field empty.
  file.orbDefaultInitRef = "iiop://127.0.0.1:9";
  file.executionName = "range";
  file.sessionName = "from-file";
  const SettingsCase& c = GetParam();
  // nullptr stands for no config.txt.
  const JoinSettings settings = completeJoinSettings(c.commandLine, c.withFile ? &file : nullptr);
  EXPECT_EQ(settings.endpoint, c.expected.endpoint);
  EXPECT_EQ(settings.execution, c.expected.execution);
  EXPECT_EQ(settings.session, c.expected.session);
}

// The label names each instance; NoFile shows the session falling back to quill-emulator when
// neither source gives one.
INSTANTIATE_TEST_SUITE_P(
    Table, EmulatorJoinSettings,
    testing::Values(
        SettingsCase{"FileOnly", {}, true, {"iiop://127.0.0.1:9", "range", "from-file"}},
        SettingsCase{"SessionOnTheCommandLine", {"", "", "mine"}, true, {"iiop://127.0.0.1:9", "range", "mine"}},
        SettingsCase{"AllOnTheCommandLine",
                     {"iiop://127.0.0.1:7", "other", "mine"},
                     true,
                     {"iiop://127.0.0.1:7", "other", "mine"}},
        SettingsCase{"NoFile", {"iiop://127.0.0.1:7", "other", ""}, false, {"iiop://127.0.0.1:7", "other", "quill-emulator"}}),
    [](const testing::TestParamInfo<SettingsCase>& info) { return std::string(info.param.label); });

TEST(EmulatorJoinSettings, AFileWithoutASessionGivesTheDefaultSession) {
  MiddlewareConfig file;
  file.executionName = "range";
  // With nothing on the command line, execution comes from the file, while a file without a
  // session name still gives quill-emulator.
  const JoinSettings settings = completeJoinSettings({}, &file);
  EXPECT_EQ(settings.execution, "range");
  EXPECT_EQ(settings.session, "quill-emulator");
}

}  // namespace
