/*
 * Tests readSceneConfig and readSceneConfigFile against config files written into a scratch
 * directory, which is made the working directory for each read. Before every test the fixture
 * resets the global SceneConfig record, seeds dataFilePaths with one entry and turns on all three
 * XML parser options. That way, each expectation about appended model paths starts from the single
 * seeded entry. A successful read fills SceneConfig and appends model directories, while a missing
 * required element returns false with one recorded message box. readSceneConfigFile reports the
 * same findings without showing anything or touching either global.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "config/sceneconfig.h"
#include "config/xmlparser.h"
#include "platform/ui/messagebox.h"
#include "tests/support/messageboxrecorder.h"
#include "tests/support/scratchdirectory.h"
#include "tests/support/workingdirectory.h"

namespace {

// Runs readSceneConfig in a scratch working directory, with fresh values and with
// message boxes recorded.
class SceneConfigFile : public testing::Test {
 protected:
  // The globals outlive each test, so every test resets them. The "seeded" entry lets tests show
  // that model paths go after existing entries and that a refused file appends nothing.
  void SetUp() override {
    SceneConfig = SceneConfigRecord{};
    dataFilePaths = {"seeded"};
    setXmlParserOptions(true, true, true);
  }

  // Writes the content under the file name readSceneConfig looks for. The WorkingDirectory guard's
  // scope covers only the read, so the rest of the test runs outside the scratch directory.
  bool readFile(const std::string& content) {
    dir_.write("Lumorraconfig.xml", content);
    const testing_support::WorkingDirectory inDir(dir_.path());
    return readSceneConfig();
  }

  testing_support::ScratchDirectory dir_;
  // Captures message boxes instead of showing them, so refusal tests can check text and caption
  // and success tests can check that none appeared.
  testing_support::MessageBoxRecorder recorder_;
};

// The three elements whose absence or blank text refuses the file. Tests about other elements
// include them so the read still succeeds.
const char* const kRequired =
    "<terrainfile>T.ive</terrainfile><vehiclefile>V.osg</vehiclefile>"
    "<multicast_address>127.0.0.42</multicast_address>";

// Model paths are appended in document order even with other elements between them, and offsets
// accept fractions, a minus sign and zero.
TEST_F(SceneConfigFile, ReadsEveryValueAndAppendsModelPathsInOrder) {
  ASSERT_TRUE(readFile(
      "<?xml version=\"1.0\"?>\n"
      "<VAVID>\n"
      "  <modelpath><path>/models/A</path></modelpath>\n"
      "  <terrainfile>terrain/T.ive</terrainfile>\n"
      "  <vehiclefile>V.osg</vehiclefile>\n"
      "  <xoffset>1.5</xoffset>\n"
      "  <yoffset>-2</yoffset>\n"
      "  <zoffset>0</zoffset>\n"
      "  <multicast_address>127.0.0.42</multicast_address>\n"
      "  <modelpath><path>/models/B</path></modelpath>\n"
      "</VAVID>\n"));
  EXPECT_EQ(SceneConfig.terrainFile, "terrain/T.ive");
  EXPECT_EQ(SceneConfig.vehicleFile, "V.osg");
  EXPECT_EQ(SceneConfig.offsetX, 1.5);
  EXPECT_EQ(SceneConfig.offsetY, -2.0);
  EXPECT_EQ(SceneConfig.offsetZ, 0.0);
  EXPECT_EQ(SceneConfig.multicastAddress, "127.0.0.42");
  // Both model paths follow the seeded entry rather than replacing it.
  EXPECT_EQ(dataFilePaths, (DataFilePathList{"seeded", "/models/A", "/models/B"}));
  EXPECT_TRUE(recorder_.boxes().empty());
}

// Element names, including the root and the nested path, match regardless of letter case.
TEST_F(SceneConfigFile, NamesInOtherLetterCaseAreFound) {
  ASSERT_TRUE(readFile("<vavid><TERRAINFILE>T</TERRAINFILE><VehicleFile>V</VehicleFile>"
                       "<XOFFSET>4</XOFFSET><Multicast_Address>G</Multicast_Address>"
                       "<MODELPATH><PATH>P</PATH></MODELPATH></vavid>"));
  EXPECT_EQ(SceneConfig.terrainFile, "T");
  EXPECT_EQ(SceneConfig.vehicleFile, "V");
  EXPECT_EQ(SceneConfig.offsetX, 4.0);
  EXPECT_EQ(SceneConfig.multicastAddress, "G");
  EXPECT_EQ(dataFilePaths.back(), "P");
}

// Only the first terrainfile is used and the unknown note element is passed over. Within one
// modelpath only its first path is taken, so "two" never reaches the list.
TEST_F(SceneConfigFile, FirstOccurrenceCountsAndOtherElementsArePassedOver) {
  ASSERT_TRUE(readFile(std::string("<VAVID><note>ignored</note><terrainfile>first</terrainfile>") + kRequired +
                       "<terrainfile>second</terrainfile>"
                       "<modelpath><path>one</path><path>two</path></modelpath></VAVID>"));
  EXPECT_EQ(SceneConfig.terrainFile, "first");
  EXPECT_EQ(dataFilePaths, (DataFilePathList{"seeded", "one"}));
}

TEST_F(SceneConfigFile, WithoutModelPathsTheSearchListStaysAsSeeded) {
  ASSERT_TRUE(readFile(std::string("<VAVID>") + kRequired + "</VAVID>"));
  EXPECT_EQ(dataFilePaths, (DataFilePathList{"seeded"}));
}

// An empty modelpath, a path without text, a whitespace-only path and a modelpath holding text but
// no path child each add nothing; only the non-blank path is appended.
TEST_F(SceneConfigFile, ModelPathWithoutDirectoryIsSkipped) {
  ASSERT_TRUE(readFile(std::string("<VAVID>") + kRequired +
                       "<modelpath/><modelpath><path/></modelpath><modelpath><path>  </path></modelpath>"
                       "<modelpath>text only</modelpath><modelpath><path>kept</path></modelpath></VAVID>"));
  EXPECT_EQ(dataFilePaths, (DataFilePathList{"seeded", "kept"}));
}

struct OffsetCase {
  const char* label;
  const char* element;  // null: no xoffset element
  double expected;
};

class SceneConfigOffset : public SceneConfigFile, public testing::WithParamInterface<OffsetCase> {};

// offsetX starts at 99 so the Missing and WithoutText cases prove the read writes 0 rather than
// keeping the old value. The other cases show whitespace trimmed, letters after the number
// ignored, text without a number giving 0, and exponents read.
TEST_P(SceneConfigOffset, IsReadLikeAtof) {
  SceneConfig.offsetX = 99.0;
  const std::string element = GetParam().element != nullptr ? GetParam().element : "";
  ASSERT_TRUE(readFile(std::string("<VAVID>") + kRequired + element + "</VAVID>"));
  EXPECT_EQ(SceneConfig.offsetX, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SceneConfigOffset,
    testing::Values(OffsetCase{"TrimmedNumber", "<xoffset>  3.25 \n</xoffset>", 3.25},
                    OffsetCase{"NumberThenLetters", "<xoffset>12abc</xoffset>", 12.0},
                    OffsetCase{"NoNumber", "<xoffset>east</xoffset>", 0.0},
                    OffsetCase{"Exponent", "<xoffset>-1.5e2</xoffset>", -150.0},
                    OffsetCase{"Missing", nullptr, 0.0}, OffsetCase{"WithoutText", "<xoffset/>", 0.0}),
    [](const testing::TestParamInfo<OffsetCase>& info) { return std::string(info.param.label); });

struct RefusalCase {
  const char* label;
  const char* body;
  const char* element;
};

class SceneConfigRefusal : public SceneConfigFile, public testing::WithParamInterface<RefusalCase> {};

// Each refusal shows exactly one box naming the first missing element in the order terrainfile,
// vehiclefile, multicast_address. For example, EmptyTerrainFile also lacks multicast_address but
// reports terrainfile. dataFilePaths keeps only the seeded entry even when a modelpath was
// present.
TEST_P(SceneConfigRefusal, ShowsABoxNamingElementAndFile) {
  EXPECT_FALSE(readFile(std::string("<VAVID>") + GetParam().body + "</VAVID>"));
  const auto boxes = recorder_.boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, std::string("The element '") + GetParam().element +
                                 "' is missing or has no text in file 'Lumorraconfig.xml'.");
  EXPECT_EQ(boxes[0].caption, "Error!");
  EXPECT_EQ(dataFilePaths, (DataFilePathList{"seeded"}));
}

// Blank text, text held only in a child element, and text held only in a comment each count as
// missing, the same as an absent element.
INSTANTIATE_TEST_SUITE_P(
    Files, SceneConfigRefusal,
    testing::Values(
        RefusalCase{"NoTerrainFile", "<vehiclefile>V</vehiclefile><multicast_address>G</multicast_address>",
                    "terrainfile"},
        RefusalCase{"EmptyTerrainFile", "<terrainfile> </terrainfile><vehiclefile>V</vehiclefile>", "terrainfile"},
        RefusalCase{"NoVehicleFile", "<terrainfile>T</terrainfile><multicast_address>G</multicast_address>",
                    "vehiclefile"},
        RefusalCase{"VehicleFileWithOnlyAChild", "<terrainfile>T</terrainfile><vehiclefile><x>V</x></vehiclefile>",
                    "vehiclefile"},
        RefusalCase{"NoMulticastAddress",
                    "<terrainfile>T</terrainfile><vehiclefile>V</vehiclefile><modelpath><path>P</path></modelpath>",
                    "multicast_address"},
        RefusalCase{"MulticastAddressOnlyInComment",
                    "<terrainfile>T</terrainfile><vehiclefile>V</vehiclefile>"
                    "<multicast_address><!-- 127.0.0.1 --></multicast_address>",
                    "multicast_address"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.label); });

// The same file read for checking: nothing is shown and the process goes on, whatever
// is wrong with the file.
TEST_F(SceneConfigFile, CheckingReadShowsNoBoxAndTellsEverythingWrong) {
  // terrainfile and multicast_address are absent, yet the checking read returns the values it did
  // find. It lists the missing names in check order and collects every model path.
  dir_.write("Lumorraconfig.xml",
             "<VAVID><modelpath><path>A</path></modelpath><xoffset>2.5</xoffset><vehiclefile>V</vehiclefile>"
             "<modelpath><path>B</path></modelpath></VAVID>");
  const testing_support::WorkingDirectory inDir(dir_.path());
  const SceneConfigFileContents file = readSceneConfigFile();
  EXPECT_TRUE(file.parsed());
  EXPECT_EQ(file.values.vehicleFile, "V");
  EXPECT_EQ(file.values.offsetX, 2.5);
  EXPECT_EQ(file.missingElements, (std::vector<std::string>{"terrainfile", "multicast_address"}));
  EXPECT_EQ(file.modelPaths, (DataFilePathList{"A", "B"}));
  EXPECT_TRUE(recorder_.boxes().empty());
  EXPECT_EQ(SceneConfig.vehicleFile, "") << "the scene's own record is left alone";
  EXPECT_EQ(dataFilePaths, (DataFilePathList{"seeded"}));

  // An unclosed element and a root other than VAVID both fail parsing. The error text begins with
  // the line naming the file, the same text the exiting read prints.
  for (const char* broken : {"<VAVID><terrainfile>T</VAVID>", "<Scene/>"}) {
    dir_.write("Lumorraconfig.xml", broken);
    const SceneConfigFileContents unparsed = readSceneConfigFile();
    EXPECT_FALSE(unparsed.parsed()) << broken;
    EXPECT_EQ(unparsed.parseError.rfind("XML Parsing error inside file 'Lumorraconfig.xml'.\n", 0), 0u) << broken;
  }
  // A caller-given name replaces the default file; a missing file is reported through parse.code
  // rather than by ending the process.
  const SceneConfigFileContents missing = readSceneConfigFile("no-such-file.xml");
  EXPECT_EQ(missing.parse.code, kXmlFileNotFound);
  EXPECT_TRUE(recorder_.boxes().empty());
}

// Parse failures do not return false: each death test runs the read in a child process and expects
// it to exit with status 255.
TEST_F(SceneConfigFile, UnreadableFileEndsTheProcessWith255) {
  EXPECT_EXIT(readFile("<VAVID><terrainfile>T</VAVID>"), testing::ExitedWithCode(255), "");
  EXPECT_EXIT(readFile("<Scene/>"), testing::ExitedWithCode(255), "");
}

TEST_F(SceneConfigFile, MissingFileEndsTheProcessWith255) {
  // With the message box handler cleared, the death test requires the error text on stderr,
  // including the file-not-found line.
  platform::setMessageBoxHandler({});
  EXPECT_EXIT(
      {
        const testing_support::WorkingDirectory inDir(dir_.path());
        readSceneConfig();
      },
      testing::ExitedWithCode(255), "XML Parsing error inside file 'Lumorraconfig.xml'.\nError: File not found\n");
}

}  // namespace
