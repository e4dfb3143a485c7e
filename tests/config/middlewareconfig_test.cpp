/*
 * Checks how MiddlewareConfig reads a key=value text file into ten TENA settings plus Lumorra's
 * own, the problems it records, and where its not-found message goes. Each case writes a file into
 * a scratch directory, names it with setFileName and calls readFile; the results are then compared
 * all at once as a Values. Parameterised suites take each test's name from the case label.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "config/middlewareconfig.h"
#include "tests/support/scratchdirectory.h"

namespace {

// All ten values, for comparing a whole configuration at once.
struct Values {
  std::string orbDefaultInitRef, executionName, sessionName, orbListenEndpoints;
  double ltpLatitude = 0, ltpLongitude = 0, ltpAzimuth = 0, ltpXFalseOrigin = 0, ltpYFalseOrigin = 0,
         ltpHeightOffset = 0;
  // The defaulted comparison goes member by member, with the doubles compared exactly.
  bool operator==(const Values&) const = default;
};

// The values are listed in the order of Values' members, since aggregate initialisation assigns
// them by position.
Values valuesOf(const MiddlewareConfig& c) {
  return {c.orbDefaultInitRef, c.executionName,  c.sessionName,     c.orbListenEndpoints, c.ltpLatitude,
          c.ltpLongitude,      c.ltpAzimuth,     c.ltpXFalseOrigin, c.ltpYFalseOrigin,    c.ltpHeightOffset};
}

// gtest finds this by argument-dependent lookup and uses it to print a Values in failure messages.
void PrintTo(const Values& v, std::ostream* os) {
  *os << "{" << v.orbDefaultInitRef << "|" << v.executionName << "|" << v.sessionName << "|" << v.orbListenEndpoints
      << "|" << v.ltpLatitude << "|" << v.ltpLongitude << "|" << v.ltpAzimuth << "|" << v.ltpXFalseOrigin << "|"
      << v.ltpYFalseOrigin << "|" << v.ltpHeightOffset << "}";
}

struct FileCase {
  const char* label;
  std::string content;
  Values expected;
};

class MiddlewareConfigFile : public testing::TestWithParam<FileCase> {};

TEST_P(MiddlewareConfigFile, YieldsTheseValuesSilently) {
  const testing_support::ScratchDirectory dir;
  MiddlewareConfig config;
  config.setFileName(dir.write("config.txt", GetParam().content));
  testing::internal::CaptureStdout();
  config.readFile();
  // Nothing may be printed when the file is found, whatever it holds.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(valuesOf(config), GetParam().expected);
}

Values withExecution(std::string name) {
  Values v;
  v.executionName = std::move(name);
  return v;
}

Values everything() {
  // Matches kEveryKey, where 2e3 for the Y false origin reads as 2000.
  return {"iiop://127.0.0.1:55100", "demo", "viewer", "iiop://127.0.0.1:0", 32.5, -106.75, 90, 1000, 2000, -12.5};
}

// The last line has no line break, which the first case relies on.
const std::string kEveryKey =
    "TENA.ORBdefaultInitRef=iiop://127.0.0.1:55100\n"
    "TENA.executionName=demo\n"
    "TENA.sessionName=viewer\n"
    "TENA.ORBlistenEndpoints=iiop://127.0.0.1:0\n"
    "TENA.LTP_latitude=32.5\n"
    "TENA.LTP_longitude=-106.75\n"
    "TENA.LTP_azimuth=90\n"
    "TENA.LTP_XFalseOrigin=1000\n"
    "TENA.LTP_YFalseOrigin=2e3\n"
    "TENA.LTP_HeightOffset=-12.5";

// Builds a line of exactly length characters: the 19-character key plus length minus 19 x's, so
// 1999 gives a value of 1980. length must be at least 19.
std::string lineOfLength(std::size_t length) {
  const std::string key = "TENA.executionName=";
  return key + std::string(length - key.size(), 'x');
}

// A text key alone on a line becomes its own value, while a number key alone reads 0 and replaces
// an earlier 45. Keys match only in exact case and with nothing before the equals sign.
INSTANTIATE_TEST_SUITE_P(
    Files, MiddlewareConfigFile,
    testing::Values(
        FileCase{"EveryKeyLastLineWithoutBreak", kEveryKey, everything()},
        FileCase{"EveryKeyWithWindowsLineEnds",
                 [] {
                   std::string s;
                   // Turns each line break, including one added at the end, into a carriage return
                   // and line feed.
                   for (char c : kEveryKey + "\n") s += c == '\n' ? std::string("\r\n") : std::string(1, c);
                   return s;
                 }(),
                 everything()},
        FileCase{"EmptyFile", "", Values{}},
        FileCase{"OnlyLineBreaks", "\n\n\r\n", Values{}},
        FileCase{"EmptyValue", "TENA.executionName=old\nTENA.executionName=\n", withExecution("")},
        FileCase{"ValueKeepsEqualsAndBlanks", "TENA.executionName= a=b = c \n", withExecution(" a=b = c ")},
        FileCase{"LastOccurrenceWins", "TENA.executionName=first\nTENA.executionName=second\n",
                 withExecution("second")},
        FileCase{"KeyInOtherCaseIgnored", "tena.executionname=x\nTENA.ExecutionName=y\n", Values{}},
        FileCase{"BlankBeforeEqualsIgnored", "TENA.executionName =x\n TENA.executionName=y\n", Values{}},
        FileCase{"CommentedKeyIsUnknown", "#TENA.executionName=x\n", Values{}},
        FileCase{"KeyAloneIsItsOwnValue", "TENA.executionName\n", withExecution("TENA.executionName")},
        FileCase{"NumberKeyAloneIsZero", "TENA.LTP_azimuth=45\nTENA.LTP_azimuth\n", Values{}},
        FileCase{"NumbersLikeAtof",
                 "TENA.LTP_latitude=12.5deg\nTENA.LTP_longitude=east\nTENA.LTP_azimuth=  -3\n"
                 "TENA.LTP_XFalseOrigin=1,5\n",
                 [] {
                   // Numbers read like atof: 12.5deg stops at the letters, east has no number and
                   // reads 0, the blanks before -3 are skipped, and 1,5 stops at the comma.
                   Values v;
                   v.ltpLatitude = 12.5;
                   v.ltpAzimuth = -3;
                   v.ltpXFalseOrigin = 1;
                   return v;
                 }()},
        FileCase{"LongestLineIsRead", lineOfLength(1999) + "\n", withExecution(std::string(1980, 'x'))},
        FileCase{"LongestLineWithCarriageReturn", lineOfLength(1999) + "\r\n",
                 withExecution(std::string(1980, 'x'))},
        FileCase{"TooLongLineIsPassedOver",
                 "TENA.executionName=kept\n" + lineOfLength(2000) + "\nTENA.sessionName=after\n",
                 [] {
                   // A line of 2000 characters is one past the longest allowed; it is passed over,
                   // and the lines on both sides of it are still read.
                   Values v = withExecution("kept");
                   v.sessionName = "after";
                   return v;
                 }()},
        FileCase{"VeryLongLastLineWithoutBreak", "TENA.executionName=kept\n" + lineOfLength(3'000'000),
                 withExecution("kept")}),
    [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.label); });

// A fresh config has empty strings and zero numbers, and each getter returns its public field as
// set.
TEST(MiddlewareConfig, StartsEmptyAndGettersReturnTheStrings) {
  MiddlewareConfig config;
  EXPECT_EQ(valuesOf(config), Values{});
  config.orbDefaultInitRef = "iiop://127.0.0.1:1";
  config.executionName = "e";
  config.sessionName = "s";
  EXPECT_EQ(config.getORBdefaultInitRef(), "iiop://127.0.0.1:1");
  EXPECT_EQ(config.getExecutionName(), "e");
  EXPECT_EQ(config.getSessionName(), "s");
}

// A directory opens like a file but cannot be read; the operator hears the same as
// for a missing file.
TEST(MiddlewareConfig, MissingOrUnreadableFileSaysSoAndKeepsDefaults) {
  const testing_support::ScratchDirectory dir;
  std::filesystem::create_directory(dir.path() / "directory");
  // A missing file, a directory, and the same directory named with a trailing separator.
  const std::string names[] = {(dir.path() / "config.txt").string(), (dir.path() / "directory").string(),
                               (dir.path() / "directory" / "").string()};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    MiddlewareConfig config;
    config.setFileName(name);
    testing::internal::CaptureStdout();
    config.readFile();
    // A config that was never given a message stream writes this to standard output.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "No Configuration file (" + name + ") found.\n");
    EXPECT_EQ(valuesOf(config), Values{});
  }
}

// Lumorra's own settings beside the ten, and what the reader found wrong, for the
// pre-flight check and the status bar.
struct OwnSettingCase {
  const char* label;
  std::string content;
  bool pollingTrace;
  std::vector<std::string> problems;  // each after "<file name>"
  std::string followObject = "";
};

class MiddlewareConfigOwnSetting : public testing::TestWithParam<OwnSettingCase> {};

// pollingTrace and followObject are Lumorra's own keys; each expected problem is the file name
// followed by the case's text.
TEST_P(MiddlewareConfigOwnSetting, IsReadAndProblemsAreKept) {
  const testing_support::ScratchDirectory dir;
  MiddlewareConfig config;
  const std::string name = dir.write("config.txt", GetParam().content);
  config.setFileName(name);
  config.readFile();
  EXPECT_TRUE(config.fileFound());
  EXPECT_EQ(config.pollingTrace, GetParam().pollingTrace);
  EXPECT_EQ(config.followObject, GetParam().followObject);
  std::vector<std::string> expected;
  for (const std::string& problem : GetParam().problems) expected.push_back(name + problem);
  EXPECT_EQ(config.problems(), expected);
  EXPECT_EQ(valuesOf(config).executionName, "e") << "the ten keys are read as before";
}

// Values are compared exactly: only on and off set the trace, so Off leaves it at its default of
// on and is reported. A trailing carriage return is stripped before the value is taken, but the
// blank before it stays, is reported and is still used.
INSTANTIATE_TEST_SUITE_P(
    Files, MiddlewareConfigOwnSetting,
    testing::Values(
        OwnSettingCase{"TraceOnByDefault", "TENA.executionName=e\n", true, {}},
        OwnSettingCase{"TraceOff", "Lumorra.pollingTrace=off\nTENA.executionName=e\n", false, {}},
        OwnSettingCase{"LastOccurrenceWins", "Lumorra.pollingTrace=off\nLumorra.pollingTrace=on\nTENA.executionName=e",
                       true, {}},
        OwnSettingCase{"OtherValueKeepsTheTraceAndIsReported",
                       "Lumorra.pollingTrace=Off\nTENA.executionName=e\n",
                       true,
                       {": Lumorra.pollingTrace must be on or off, not 'Off'"}},
        OwnSettingCase{"TooLongLineIsReported",
                       "TENA.executionName=e\n" + lineOfLength(2000) + "\n",
                       true,
                       {": line 2 is longer than 1999 characters and was passed over"}},
        OwnSettingCase{"FollowsNothingByDefault", "TENA.executionName=e\n", true, {}, ""},
        OwnSettingCase{"FollowObjectAsWritten", "Lumorra.followObject=Quill 2=b\nTENA.executionName=e\n", true, {},
                       "Quill 2=b"},
        OwnSettingCase{"FollowObjectLastOccurrenceWins",
                       "Lumorra.followObject=Quill1\nLumorra.followObject=Quill10\nTENA.executionName=e\n", true, {},
                       "Quill10"},
        OwnSettingCase{"FollowObjectEmptyFollowsNothing", "Lumorra.followObject=Quill1\nLumorra.followObject=\n"
                       "TENA.executionName=e\n", true, {}, ""},
        OwnSettingCase{"FollowObjectWithATrailingBlankIsKeptAndReported",
                       "Lumorra.followObject=Quill2 \r\nTENA.executionName=e\n",
                       true,
                       {": Lumorra.followObject 'Quill2 ' begins or ends with a blank, which no object name does"},
                       "Quill2 "},
        OwnSettingCase{"FollowObjectKeyIsCaseSensitive", "Lumorra.followobject=Quill2\nTENA.executionName=e\n", true,
                       {}, ""}),
    [](const testing::TestParamInfo<OwnSettingCase>& info) { return std::string(info.param.label); });

// With a stream given, the not-found message goes there and not to standard output, and the
// missing file is also kept as a problem.
TEST(MiddlewareConfig, MissingFileIsAProblemAndItsMessageGoesWhereAsked) {
  const testing_support::ScratchDirectory dir;
  const std::string name = (dir.path() / "config.txt").string();
  MiddlewareConfig config;
  config.setFileName(name);
  std::ostringstream messages;
  config.setMessageStream(&messages);
  testing::internal::CaptureStdout();
  config.readFile();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(messages.str(), "No Configuration file (" + name + ") found.\n");
  EXPECT_FALSE(config.fileFound());
  EXPECT_EQ(config.problems(), std::vector<std::string>{name + " not found"});

  // A null stream silences the message entirely, unlike a config never given one, which prints to
  // standard output.
  config.setMessageStream(nullptr);
  testing::internal::CaptureStdout();
  config.readFile();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(config.problems().size(), 1u) << "a second reading starts afresh";
}

}  // namespace
