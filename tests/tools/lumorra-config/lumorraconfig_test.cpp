// Runs the lumorra-config executable in scratch working directories.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/tena/executionmanager.h"
#include "tests/support/childprocess.h"
#include "tests/support/scratchdirectory.h"

namespace {

// status keeps -1 when the tool did not exit within the wait.
struct ToolRun {
  int status = -1;
  std::string stdoutText;
  std::string stderrText;
};

// Splits arguments at whitespace, so no single argument can contain a space, and "" runs the tool
// with none. The tool runs with the scratch directory as its working directory. A run still going
// after 60 s leaves status -1.
ToolRun runTool(const testing_support::ScratchDirectory& dir, const std::string& arguments = "") {
  std::vector<std::string> argv{LUMORRA_CONFIG_TOOL};
  std::istringstream words(arguments);
  for (std::string word; words >> word;) argv.push_back(word);
  // The tool's output files lie outside the directory it reads.
  const std::filesystem::path out = dir.path().string() + ".stdout";
  const std::filesystem::path err = dir.path().string() + ".stderr";
  testing_support::ChildProcess tool(argv, dir.path(), out, err);
  ToolRun run;
  run.status = tool.waitForExit(std::chrono::seconds(60)).value_or(-1);
  run.stdoutText = testing_support::readWholeFile(out);
  run.stderrText = testing_support::readWholeFile(err);
  // The output files are deleted once read, so the next runTool on the same directory never finds
  // this run's text.
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return run;
}

// The lines after the last configuration value: "ready" or the problems.
std::string verdict(const std::string& out) {
  // Lumorra.followObject= is the last value the tool prints, so the verdict is everything after
  // its line: "...followObject=Quill2\nready\n" gives "ready\n". The result is "" when the key is
  // absent or its line has no newline.
  const std::string last = "Lumorra.followObject=";
  const auto at = out.find(last);
  if (at == std::string::npos) return "";
  const auto end = out.find('\n', at);
  return end == std::string::npos ? "" : out.substr(end + 1);
}

// What the tool prints for the middleware values when config.txt gives none: empty strings, zero
// coordinates and the polling trace on.
const char* const kMiddlewareDefaults =
    "TENA.ORBdefaultInitRef=\n"
    "TENA.executionName=\n"
    "TENA.sessionName=\n"
    "TENA.ORBlistenEndpoints=\n"
    "TENA.LTP_latitude=0.000000\n"
    "TENA.LTP_longitude=0.000000\n"
    "TENA.LTP_azimuth=0.000000\n"
    "TENA.LTP_XFalseOrigin=0.000000\n"
    "TENA.LTP_YFalseOrigin=0.000000\n"
    "TENA.LTP_HeightOffset=0.000000\n"
    "Lumorra.pollingTrace=on\n"
    "Lumorra.followObject=\n";

// The scene values come out in a fixed order with doubles printed to six decimals, so 3.25 prints
// as 3.250000. offsetZ, missing from the XML, prints 0. Both modelpath entries appear in document
// order even though other elements separate them. Values that config.txt leaves out keep their
// defaults, and its last line is read even without a final newline.
TEST(LumorraConfigTool, PrintsSceneThenMiddlewareValues) {
  const testing_support::ScratchDirectory dir;
  dir.write("Lumorraconfig.xml",
            "<?xml version=\"1.0\"?>\n<VAVID>\n"
            "<modelpath><path>models/a</path></modelpath>\n"
            "<terrainfile>terrain.ive</terrainfile><vehiclefile>quill.osg</vehiclefile>\n"
            "<xoffset>1.5</xoffset><yoffset>-2</yoffset>\n"
            "<multicast_address>127.0.0.42</multicast_address>\n"
            "<modelpath><path>models/b</path></modelpath>\n</VAVID>\n");
  dir.write("config.txt",
            "TENA.ORBdefaultInitRef=iiop://127.0.0.1:55100\nTENA.executionName=demo\n"
            "TENA.sessionName=viewer\nTENA.LTP_HeightOffset=3.25\nLumorra.pollingTrace=off\n"
            "Lumorra.followObject=Quill2");
  // terrain.ive is found only through the first model path, while quill.osg lies in the working
  // directory itself, so both ways of finding a model are exercised before the verdict "ready".
  std::filesystem::create_directories(dir.path() / "models" / "a");
  dir.write("models/a/terrain.ive", "");
  dir.write("quill.osg", "");
  const ToolRun run = runTool(dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.stdoutText,
            "terrainFile=terrain.ive\n"
            "vehicleFile=quill.osg\n"
            "offsetX=1.500000\n"
            "offsetY=-2.000000\n"
            "offsetZ=0.000000\n"
            "multicastAddress=127.0.0.42\n"
            "modelpath=models/a\n"
            "modelpath=models/b\n"
            "TENA.ORBdefaultInitRef=iiop://127.0.0.1:55100\n"
            "TENA.executionName=demo\n"
            "TENA.sessionName=viewer\n"
            "TENA.ORBlistenEndpoints=\n"
            "TENA.LTP_latitude=0.000000\n"
            "TENA.LTP_longitude=0.000000\n"
            "TENA.LTP_azimuth=0.000000\n"
            "TENA.LTP_XFalseOrigin=0.000000\n"
            "TENA.LTP_YFalseOrigin=0.000000\n"
            "TENA.LTP_HeightOffset=3.250000\n"
            "Lumorra.pollingTrace=off\n"
            "Lumorra.followObject=Quill2\n"
            "ready\n");
  EXPECT_EQ(run.stderrText, "");
}

// Problems give exit status 1. The notice about config.txt is printed before the defaults it falls
// back to, and the problem line comes last.
TEST(LumorraConfigTool, MissingConfigTxtIsAProblemAndTheDefaultsAreShown) {
  const testing_support::ScratchDirectory dir;
  dir.write("Lumorraconfig.xml",
            "<VAVID><terrainfile>t.osgt</terrainfile><vehiclefile>v.osgt</vehiclefile>"
            "<multicast_address>127.0.0.1</multicast_address></VAVID>");
  dir.write("t.osgt", "");
  dir.write("v.osgt", "");
  const ToolRun run = runTool(dir);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.stdoutText,
            std::string("terrainFile=t.osgt\nvehicleFile=v.osgt\noffsetX=0.000000\noffsetY=0.000000\n"
                        "offsetZ=0.000000\nmulticastAddress=127.0.0.1\nNo Configuration file (config.txt) found.\n") +
                kMiddlewareDefaults + "problem: config.txt not found\n");
}

// A malformed scene file prints none of the scene values: stdout starts with the config.txt check.
// The status is 255 rather than the 1 used for problems.
TEST(LumorraConfigTool, ParseErrorShowsTheXmlMessageGoesOnAndExitsWith255) {
  const testing_support::ScratchDirectory dir;
  dir.write("Lumorraconfig.xml", "<VAVID><terrainfile>t</VAVID>");
  const ToolRun run = runTool(dir);
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.stderrText,
            "[XML Parsing error]\nXML Parsing error inside file 'Lumorraconfig.xml'.\n"
            "Warning: Unmatched end tag\nAt line 1, column 30.\n\n");
  // config.txt is still checked, so that one run shows everything to mend.
  EXPECT_EQ(run.stdoutText, std::string("No Configuration file (config.txt) found.\n") + kMiddlewareDefaults +
                                "problem: Lumorraconfig.xml: Warning: Unmatched end tag at line 1, column 30\n"
                                "problem: config.txt not found\n");
}

// With neither file present, only the parts of the output that matter are checked.
TEST(LumorraConfigTool, MissingSceneFileExitsWith255) {
  const testing_support::ScratchDirectory dir;
  const ToolRun run = runTool(dir);
  EXPECT_EQ(run.status, 255);
  EXPECT_NE(run.stderrText.find("Error: File not found"), std::string::npos);
  EXPECT_NE(run.stdoutText.find("problem: Lumorraconfig.xml not found\n"), std::string::npos);
}

// ---- The pre-flight check -----------------------------------------------------------

constexpr int kManagerPort = 23200;
// In these cases nothing listens on this port. Without --manager the tool only checks the
// configuration, so "Ready" can point here. With --manager, pointing here makes the join fail.
constexpr int kSilentPort = 23201;

// Only the endpoint and the two names are set, so every other value keeps its default.
std::string configFor(int port) {
  return "TENA.ORBdefaultInitRef=iiop://127.0.0.1:" + std::to_string(port) +
         "\nTENA.executionName=preflight\nTENA.sessionName=check\n";
}

// The model path "models" is where the parameterised test puts terrain.osgt and vehicle.osgt.
std::string sceneWith(const std::string& destination, const std::string& vehicle = "vehicle.osgt") {
  return "<VAVID><terrainfile>terrain.osgt</terrainfile><vehiclefile>" + vehicle +
         "</vehiclefile><multicast_address>" + destination +
         "</multicast_address><modelpath><path>models</path></modelpath></VAVID>";
}

// verdict is compared as a prefix of what follows the values. alsoShown must appear anywhere in
// stdout, and its default "" is always found because find("") returns 0.
struct PreflightCase {
  const char* name;
  std::map<std::string, std::string> files;  // besides models/terrain.osgt and models/vehicle.osgt
  const char* arguments;
  int status;
  std::string verdict;  // what follows the values: "ready\n" or the problem lines (their start)
  std::string alsoShown = "";
};

// GoogleTest prints a parameter with this in failure messages, showing the case name instead of
// the struct's bytes.
void PrintTo(const PreflightCase& c, std::ostream* out) { *out << c.name; }

const std::string kReadyScene = sceneWith("127.0.0.1");

// In ModelWithoutAReader the absolute path of the scratch directory differs from run to run, so
// the expected text is split around it: the verdict ends at its leading '/' and alsoShown starts
// after it. In EveryProblemOfBothFiles the scene has no model path, so only the working directory
// is named as searched, and the scene's problems are listed before those of config.txt.
const PreflightCase kPreflightCases[] = {
    {"Ready", {{"Lumorraconfig.xml", kReadyScene}, {"config.txt", configFor(kSilentPort)}}, "", 0, "ready\n"},
    {"ReadyWithTheManagerAnswering",
     {{"Lumorraconfig.xml", kReadyScene}, {"config.txt", configFor(kManagerPort)}},
     "--manager",
     0,
     "ready\n"},
    {"MissingConfigTxt", {{"Lumorraconfig.xml", kReadyScene}}, "", 1, "problem: config.txt not found\n"},
    {"ModelNotFound",
     {{"Lumorraconfig.xml", sceneWith("127.0.0.1", "quill.osgt")}, {"config.txt", configFor(kSilentPort)}},
     "",
     1,
     "problem: vehicle model 'quill.osgt' not found in the working directory, models\n"},
    {"ModelWithoutAReader",
     {{"Lumorraconfig.xml", sceneWith("127.0.0.1", "vehicle.notamodel")},
      {"models/vehicle.notamodel", ""},
      {"config.txt", configFor(kSilentPort)}},
     "",
     1,
     "problem: vehicle model 'vehicle.notamodel' found as /",
     "/models/vehicle.notamodel but not readable (no reader for .notamodel files)\n"},
    // A mistyped group: refused without asking the name service.
    {"DestinationDoesNotResolve",
     {{"Lumorraconfig.xml", sceneWith("239.255.42.300")}, {"config.txt", configFor(kSilentPort)}},
     "",
     1,
     "problem: multicast_address '239.255.42.300' does not resolve to an IPv4 address\n"},
    {"ManagerNotAnswering",
     {{"Lumorraconfig.xml", kReadyScene}, {"config.txt", configFor(kSilentPort)}},
     "--manager",
     1,
     "problem: unable to join execution \"preflight\": no execution manager answered at iiop://127.0.0.1:23201 "
     "within 3.0 s; tried unicast discovery on lo to 127.0.0.1"},
    {"EndpointThatDoesNotParse",
     {{"Lumorraconfig.xml", kReadyScene},
      {"config.txt", "TENA.ORBdefaultInitRef=127.0.0.1:23201\nTENA.executionName=x\nTENA.sessionName=y\n"}},
     "--manager",
     1,
     "problem: config.txt: malformed TENA.ORBdefaultInitRef \"127.0.0.1:23201\" (expected iiop://host:port): it must "
     "start with iiop://\n"},
    {"UnnamedExecutionAndSessionAndABadTraceSetting",
     {{"Lumorraconfig.xml", kReadyScene},
      {"config.txt", "TENA.ORBdefaultInitRef=iiop://127.0.0.1:23201\nLumorra.pollingTrace=quiet\n"}},
     "",
     1,
     "problem: config.txt: Lumorra.pollingTrace must be on or off, not 'quiet'\n"
     "problem: config.txt: TENA.executionName is empty\n"
     "problem: config.txt: TENA.sessionName is empty\n"},
    {"EveryProblemOfBothFiles",
     {{"Lumorraconfig.xml",
       "<VAVID><terrainfile>hills.osgt</terrainfile><multicast_address>239.1.1.999</multicast_address></VAVID>"}},
     "",
     1,
     "problem: Lumorraconfig.xml: element 'vehiclefile' is missing or has no text\n"
     "problem: terrain model 'hills.osgt' not found in the working directory\n"
     "problem: multicast_address '239.1.1.999' does not resolve to an IPv4 address\n"
     "problem: config.txt not found\n"},
};

class LumorraConfigPreflight : public ::testing::TestWithParam<PreflightCase> {};

TEST_P(LumorraConfigPreflight, EndsWithReadyOrTheProblemsAndAStatusThatSaysWhich) {
  const PreflightCase& c = GetParam();
  const testing_support::ScratchDirectory dir;
  std::filesystem::create_directories(dir.path() / "models");
  dir.write("models/terrain.osgt", "");
  dir.write("models/vehicle.osgt", "");
  for (const auto& [name, text] : c.files) dir.write(name, text);

  std::unique_ptr<TENA::Middleware::ExecutionManager> manager;
  // Only this case gets a manager. It listens on kManagerPort for the execution "preflight", which
  // is the name configFor writes. The unique_ptr keeps it alive until the test ends, so it answers
  // throughout the tool's run.
  if (std::string(c.name) == "ReadyWithTheManagerAnswering") {
    manager = std::make_unique<TENA::Middleware::ExecutionManager>(
        "iiop://127.0.0.1:" + std::to_string(kManagerPort), "preflight");
  }
  const ToolRun run = runTool(dir, c.arguments);
  EXPECT_EQ(run.status, c.status) << run.stdoutText << run.stderrText;
  // The manager's answer to a failed join goes on to list what it tried; the start says enough.
  EXPECT_EQ(verdict(run.stdoutText).substr(0, c.verdict.size()), c.verdict) << run.stdoutText;
  EXPECT_NE(run.stdoutText.find(c.alsoShown), std::string::npos) << run.stdoutText;
  // Every preflight case, passing or failing, must leave stderr empty.
  EXPECT_EQ(run.stderrText, "");
}

// The case names become the test names, so they must stay unique and be valid identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, LumorraConfigPreflight, ::testing::ValuesIn(kPreflightCases),
                         [](const ::testing::TestParamInfo<PreflightCase>& info) { return info.param.name; });

}  // namespace
