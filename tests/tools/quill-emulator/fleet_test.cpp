// A fleet from one command line: how many objects the lists make, which value each
// object takes, and the names a follower tells them apart by.

#include "tools/quill-emulator/fleet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// Splitting keeps empty entries, and an empty string gives one empty entry rather than none.
TEST(Fleet, ListsSplitAtCommasKeepingEmptyEntries) {
  EXPECT_EQ(splitPerObject("Quill2"), Strings{"Quill2"});
  EXPECT_EQ(splitPerObject("0,300,-300"), (Strings{"0", "300", "-300"}));
  EXPECT_EQ(splitPerObject("a,,c"), (Strings{"a", "", "c"}));
  EXPECT_EQ(splitPerObject(""), Strings{""});
}

// lists maps an option to how many comma-separated values it was given; the NothingGiven case
// shows objectsOption 0 meaning no --objects, which gives a fleet of 1.
struct SizeCase {
  const char* label;
  int objectsOption;
  std::map<std::string, std::size_t> lists;
  int size;              // 0: refused
  const char* message;   // part of the refusal
};

TEST(Fleet, SizeComesFromObjectsOrTheListsAndEveryListFits) {
  // In TwoListsDisagree the three --csv values set the size, so the two --name values are the list
  // that is refused.
  const SizeCase cases[] = {
      {"NothingGiven", 0, {}, 1, ""},
      {"ObjectsOnly", 5, {}, 5, ""},
      {"ListsSetTheSize", 0, {{"--name", 3}, {"--centre-x", 1}}, 3, ""},
      {"ObjectsAndMatchingList", 3, {{"--name", 3}}, 3, ""},
      {"OneValueServesAll", 4, {{"--height", 1}}, 4, ""},
      {"ListLongerThanObjects", 2, {{"--centre-x", 3}}, 0, "--centre-x has 3 values for 2 objects"},
      {"TwoListsDisagree", 0, {{"--name", 2}, {"--csv", 3}}, 0, "--name has 2 values for 3 objects"},
  };
  for (const SizeCase& c : cases) {
    // SCOPED_TRACE adds the case label to every failure reported inside the loop.
    SCOPED_TRACE(c.label);
    if (c.size > 0) {
      EXPECT_EQ(fleetSize(c.objectsOption, c.lists), c.size);
    } else {
      // A refused case must throw invalid_argument: no exception fails the case, and any other
      // exception escapes and fails the test.
      try {
        fleetSize(c.objectsOption, c.lists);
        ADD_FAILURE() << "not refused";
      } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      }
    }
  }
}

TEST(Fleet, EachObjectTakesItsOwnValueOrTheOneForAll) {
  const std::vector<double> perObject = {0, 300, -300};
  const std::vector<double> forAll = {25};
  // Object numbers start at 1, so object 1 takes the first value and object 3 the third, while a
  // single value serves any object.
  EXPECT_EQ(forObject(perObject, 1), 0);
  EXPECT_EQ(forObject(perObject, 3), -300);
  EXPECT_EQ(forObject(forAll, 3), 25);
}

TEST(Fleet, NamesAreGivenOrNumberedAndNeverAlike) {
  EXPECT_EQ(objectNames({}, "Quill", 3), (Strings{"Quill1", "Quill2", "Quill3"}));
  EXPECT_EQ(objectNames({"Alpha"}, "Quill", 1), Strings{"Alpha"});
  // Quill1 and Quill10 count as different names even though one begins with the other.
  EXPECT_EQ(objectNames({"Quill1", "Quill10"}, "Quill", 2), (Strings{"Quill1", "Quill10"}));
  const struct {
    Strings names;
    int count;
    const char* message;
  } refused[] = {
      {{"Quill1", "Quill1"}, 2, "two objects are named 'Quill1'"},
      {{"Quill1", ""}, 2, "an object name is empty"},
      {{"Quill1 "}, 1, "begins or ends with a blank"},
      {{"Quill"}, 3, "--name gives one name for 3 objects"},
  };
  // Each refusal must throw invalid_argument, and its text must contain the expected message.
  for (const auto& c : refused) {
    try {
      objectNames(c.names, "Quill", c.count);
      ADD_FAILURE() << c.message << ": not refused";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
