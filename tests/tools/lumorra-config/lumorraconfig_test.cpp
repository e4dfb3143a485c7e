// Runs the lumorra-config executable in scratch working directories.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/support/childprocess.h"
#include "tests/support/scratchdirectory.h"

namespace {

struct ToolRun {
  int status = -1;
  std::string stdoutText;
  std::string stderrText;
};

ToolRun runTool(const testing_support::ScratchDirectory& dir) {
  // The tool's output files lie outside the directory it reads.
  const std::filesystem::path out = dir.path().string() + ".stdout";
  const std::filesystem::path err = dir.path().string() + ".stderr";
  testing_support::ChildProcess tool({LUMORRA_CONFIG_TOOL}, dir.path(), out, err);
  ToolRun run;
  run.status = tool.waitForExit(std::chrono::seconds(60)).value_or(-1);
  run.stdoutText = testing_support::readWholeFile(out);
  run.stderrText = testing_support::readWholeFile(err);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return run;
}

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
    "TENA.LTP_HeightOffset=0.000000\n";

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
            "TENA.sessionName=viewer\nTENA.LTP_HeightOffset=3.25");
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
            "TENA.LTP_HeightOffset=3.250000\n");
  EXPECT_EQ(run.stderrText, "");
}

TEST(LumorraConfigTool, MissingConfigTxtIsReportedAndDefaultsShown) {
  const testing_support::ScratchDirectory dir;
  dir.write("Lumorraconfig.xml",
            "<VAVID><terrainfile>t</terrainfile><vehiclefile>v</vehiclefile>"
            "<multicast_address>g</multicast_address></VAVID>");
  const ToolRun run = runTool(dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.stdoutText,
            std::string("terrainFile=t\nvehicleFile=v\noffsetX=0.000000\noffsetY=0.000000\noffsetZ=0.000000\n"
                        "multicastAddress=g\nNo Configuration file (config.txt) found.\n") +
                kMiddlewareDefaults);
}

TEST(LumorraConfigTool, ParseErrorShowsTheXmlBoxAndExitsWith255) {
  const testing_support::ScratchDirectory dir;
  dir.write("Lumorraconfig.xml", "<VAVID><terrainfile>t</VAVID>");
  const ToolRun run = runTool(dir);
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.stdoutText, "");
  EXPECT_EQ(run.stderrText,
            "[XML Parsing error]\nXML Parsing error inside file 'Lumorraconfig.xml'.\n"
            "Warning: Unmatched end tag\nAt line 1, column 30.\n\n");
}

TEST(LumorraConfigTool, MissingSceneFileExitsWith255) {
  const testing_support::ScratchDirectory dir;
  const ToolRun run = runTool(dir);
  EXPECT_EQ(run.status, 255);
  EXPECT_NE(run.stderrText.find("Error: File not found"), std::string::npos);
}

TEST(LumorraConfigTool, RefusedFileExitsWith1) {
  const testing_support::ScratchDirectory dir;
  dir.write("Lumorraconfig.xml", "<VAVID><terrainfile>t</terrainfile><vehiclefile>v</vehiclefile></VAVID>");
  const ToolRun run = runTool(dir);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.stdoutText, "");
  EXPECT_EQ(run.stderrText,
            "[Error!]\nThe element 'multicast_address' is missing or has no text in file 'Lumorraconfig.xml'.\n");
}

}  // namespace
