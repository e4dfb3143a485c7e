// Every program's command line: --help prints the options and ends with 0; an unknown
// option or a bad value is refused with a message and status 2, before the program
// does anything else (no window, no network, no file). Each run starts in an empty
// directory of its own, without a display.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/childprocess.h"
#include "tests/support/testfolder.h"

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::readWholeFile;

namespace fs = std::filesystem;

namespace {

// One command line and what it must produce; an empty notShown is not checked.
struct Row {
  const char* program;
  std::vector<std::string> arguments;
  int status;
  bool onStandardOutput;  // where the text appears: the help on standard output, refusals on standard error
  std::string shown;
  std::string notShown = "";
};

// Lets GoogleTest print a row as the program's file name followed by its arguments, so a failing
// case reads as the command that was run.
void PrintTo(const Row& row, std::ostream* out) {
  *out << fs::path(row.program).filename().string();
  for (const auto& argument : row.arguments) *out << " " << argument;
}

// The CSV header that the quill-emulator help must print in full.
const std::string kCsvColumns =
    "time,attribute1,attribute2,attribute3,posX,posY,posZ,attribute7,attribute8,attribute9,yaw,roll,pitch";

// Each row is one run. shown must appear on the stream picked by onStandardOutput, and rows with
// status 2 check that a wrong command line is refused. The same program and arguments can appear
// in several rows to check different parts of one help text.
const Row kRows[] = {
    // lumorra: --help and nothing else; the dialog needs a display, which these runs lack.
    {LUMORRA_PATH, {"--help"}, 0, true, "Usage: lumorra [--help]"},
    {LUMORRA_PATH, {"-h"}, 0, true, "Escape ends the scene"},
    {LUMORRA_PATH, {"--bogus"}, 2, false, "lumorra: unknown option '--bogus'; lumorra takes no options"},
    {LUMORRA_PATH, {"Lumorraconfig.xml"}, 2, false, "unknown option 'Lumorraconfig.xml'"},

    {LUMORRA_CONFIG_PATH, {"--help"}, 0, true, "Usage: lumorra-config [--manager]"},
    {LUMORRA_CONFIG_PATH, {"--help"}, 0, true, "Exit status: 0 ready; 1 problems found; 2 wrong command line; 255"},
    {LUMORRA_CONFIG_PATH, {"--bogus"}, 2, false, "lumorra-config: unknown option '--bogus'"},
    {LUMORRA_CONFIG_PATH, {"--manager", "now"}, 2, false, "unknown option 'now'"},

    {LUMORRA_RECEIVE_PATH, {"--help"}, 0, true, "Usage: lumorra-receive [options]"},
    {LUMORRA_RECEIVE_PATH, {"--bogus"}, 2, false, "unknown option '--bogus'"},
    {LUMORRA_RECEIVE_PATH, {"--port", "70000"}, 2, false, "'70000' is not a port number"},

    {LUMORRA_SCENE_PATH, {"--help"}, 0, true, "Usage: lumorra-scene [--join] [SECONDS]"},
    {LUMORRA_SCENE_PATH, {"--bogus"}, 2, false, "lumorra-scene: unknown option '--bogus'"},
    {LUMORRA_SCENE_PATH, {"0"}, 2, false, "SECONDS must be a number above 0, not '0'"},
    {LUMORRA_SCENE_PATH, {"ten"}, 2, false, "SECONDS must be a number above 0, not 'ten'"},
    {LUMORRA_SCENE_PATH, {"5", "6"}, 2, false, "one SECONDS at most, not '6' too"},

    {EXECUTION_MANAGER_PATH, {"--help"}, 0, true, "Usage: execution-manager [--endpoint iiop://HOST:PORT]"},
    {EXECUTION_MANAGER_PATH, {"--bogus"}, 2, false, "execution-manager: unknown option '--bogus'"},
    {EXECUTION_MANAGER_PATH, {"--seconds", "-1"}, 2, false, "--seconds takes a number of seconds above 0, not '-1'"},
    {EXECUTION_MANAGER_PATH, {"--endpoint"}, 2, false, "option '--endpoint' needs a value"},
    // The manager speaks of what the user typed, not of the middleware's own option.
    {EXECUTION_MANAGER_PATH,
     {"--endpoint", "127.0.0.1:17250", "--execution", "x"},
     2,
     false,
     "malformed --endpoint \"127.0.0.1:17250\" (expected iiop://host:port)",
     "ORBdefaultInitRef"},
    {EXECUTION_MANAGER_PATH, {"--execution", "x"}, 2, false, "no endpoint"},
    {EXECUTION_MANAGER_PATH, {"--config", "missing.txt"}, 2, false, "cannot read the --config file 'missing.txt'"},

    {QUILL_EMULATOR_PATH, {"--help"}, 0, true, kCsvColumns},
    {QUILL_EMULATOR_PATH, {"--help"}, 0, true, "yaw         radians"},
    {QUILL_EMULATOR_PATH, {"--help"}, 0, true, "Angles are in radians here; the Lumorra dialog shows them in degrees"},
    {QUILL_EMULATOR_PATH, {"--bogus"}, 2, false, "quill-emulator: unknown option '--bogus'"},
    {QUILL_EMULATOR_PATH, {"--rate", "0"}, 2, false, "--rate takes a number above 0, not '0'"},
    {QUILL_EMULATOR_PATH, {"--radius", "big"}, 2, false, "--radius takes a number, not 'big'"},
    {QUILL_EMULATOR_PATH, {"--objects", "1.5"}, 2, false, "--objects takes a whole number from 1 to 1000"},
    {QUILL_EMULATOR_PATH, {"--path", "spiral"}, 2, false, "--path takes circle, line or csv, not 'spiral'"},
    {QUILL_EMULATOR_PATH, {"--withdraw", "2"}, 2, false, "--withdraw takes K@SECONDS"},
    {QUILL_EMULATOR_PATH, {"--period", "0"}, 2, false, "--period takes a number of seconds other than 0"},
    {QUILL_EMULATOR_PATH, {"--help"}, 0, true, "--name NAME[,NAME...]  the objects' names, one per object"},
    {QUILL_EMULATOR_PATH, {"--objects", "3", "--centre-x", "0,300"}, 2, false,
     "--centre-x has 2 values for 3 objects: give one value for all or one per object"},
    {QUILL_EMULATOR_PATH, {"--name", "Quill1,Quill1"}, 2, false, "two objects are named 'Quill1'"},
    {QUILL_EMULATOR_PATH, {"--path", "csv,circle", "--name", "a,b"}, 2, false, "--path csv needs --csv FILE"},

    {MAKE_DEMO_MODELS_PATH, {"--help"}, 0, true, "Usage: make-demo-models [--cells N] [--format osgb|osgt] DIRECTORY"},
    {MAKE_DEMO_MODELS_PATH, {"--bogus", "out"}, 2, false, "make-demo-models: unknown option '--bogus'"},
    {MAKE_DEMO_MODELS_PATH, {"--cells", "100000", "out"}, 2, false, "--cells takes a whole number from 1 to 2048"},
    {MAKE_DEMO_MODELS_PATH, {"--cells", "0", "out"}, 2, false, "--cells takes a whole number from 1 to 2048"},
    {MAKE_DEMO_MODELS_PATH, {"--format", "png", "out"}, 2, false, "--format takes osgb or osgt, not 'png'"},
    {MAKE_DEMO_MODELS_PATH, {}, 2, false, "give one output directory"},
    {MAKE_DEMO_MODELS_PATH, {"out", "other"}, 2, false, "give one output directory"},
};

class ProgramCommandLine : public ::testing::TestWithParam<Row> {
 protected:
  // The test folder holds the run's output files, and its empty cwd subfolder is where the program
  // runs, so anything the program writes there is noticed.
  void SetUp() override {
    // The programs that could open a window must not find a display.
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("QT_QPA_PLATFORM");
    base_ = testing_support::makeTestFolder("commandline");
    fs::create_directories(base_ / "cwd");
  }
  void TearDown() override {
    // A failed run's folder is kept so its out.txt and err.txt can still be read.
    if (!HasFailure()) fs::remove_all(base_);
  }
  fs::path base_;
};

TEST_P(ProgramCommandLine, HelpOrRefusalWithItsStatusAndNothingLeftBehind) {
  const Row& row = GetParam();
  // The program path comes first in argv, followed by the row's arguments.
  std::vector<std::string> argv{row.program};
  argv.insert(argv.end(), row.arguments.begin(), row.arguments.end());
  ChildProcess program(argv, base_ / "cwd", base_ / "out.txt", base_ / "err.txt");
  // The result is compared with an optional, so a result without an exit code also fails; the test
  // waits at most 30 s for the program to end.
  const auto status = program.waitForExit(30s);
  const std::string out = readWholeFile(base_ / "out.txt");
  const std::string err = readWholeFile(base_ / "err.txt");
  EXPECT_EQ(status, std::optional<int>(row.status)) << out << err;
  // Only the stream named by the row is searched, so the right text on the wrong stream still
  // fails.
  const std::string& where = row.onStandardOutput ? out : err;
  EXPECT_NE(where.find(row.shown), std::string::npos) << "standard output:\n" << out << "standard error:\n" << err;
  // notShown must appear on neither stream; in the endpoint refusal it is the middleware's
  // ORBdefaultInitRef.
  if (!row.notShown.empty()) {
    EXPECT_EQ(out.find(row.notShown), std::string::npos) << out;
    EXPECT_EQ(err.find(row.notShown), std::string::npos) << err;
  }
  // A successful help run writes nothing to standard error.
  if (row.status == 0) {
    EXPECT_EQ(err, "");
  }
  // out.txt and err.txt live in base_, outside cwd, so cwd holds only what the program itself
  // wrote.
  EXPECT_TRUE(fs::is_empty(base_ / "cwd")) << "a help or a refused run leaves no file";
}

// One test for each row of kRows.
INSTANTIATE_TEST_SUITE_P(AllPrograms, ProgramCommandLine, ::testing::ValuesIn(kRows));

TEST(MakeDemoModels, WritesBothModelsOrLeavesNothing) {
  // The folder is named by process id and cleared first, so leftovers from an earlier run cannot
  // satisfy the checks.
  const fs::path base = fs::current_path() / ("demomodels-" + std::to_string(::getpid()));
  fs::remove_all(base);
  fs::create_directories(base);

  {
    // The output directory a/b does not exist beforehand, so the run must create both levels.
    ChildProcess written({MAKE_DEMO_MODELS_PATH, "--cells", "4", "--format", "osgt", (base / "a" / "b").string()},
                         base, base / "out.txt", base / "err.txt");
    ASSERT_EQ(written.waitForExit(60s), std::optional<int>(0)) << readWholeFile(base / "err.txt");
    std::vector<std::string> files;
    // Directory order is unspecified, so the names are sorted before the comparison.
    for (const auto& entry : fs::directory_iterator(base / "a" / "b")) files.push_back(entry.path().filename());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"terrain.osgt", "vehicle.osgt"}));
  }
  {
    // A directory that cannot be made: under a plain file.
    std::ofstream(base / "blocker") << "not a directory";
    // blocker is a plain file, so blocker/models cannot be created and the program must end with
    // status 1.
    ChildProcess failed({MAKE_DEMO_MODELS_PATH, "--cells", "4", (base / "blocker" / "models").string()}, base,
                        base / "out2.txt", base / "err2.txt");
    EXPECT_EQ(failed.waitForExit(60s), std::optional<int>(1));
    EXPECT_NE(readWholeFile(base / "err2.txt").find("make-demo-models: cannot create"), std::string::npos);
    // The failed run must leave the blocking file as it was.
    EXPECT_EQ(readWholeFile(base / "blocker"), "not a directory");
  }
  fs::remove_all(base);
}

}  // namespace
