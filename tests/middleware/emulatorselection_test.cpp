// Which discovered objects a polling cycle copies into EmulatorState, in process, on
// lists of hand-made proxies: every object with the last one winning when no object is
// followed; otherwise the followed one only, by its exact name, and nothing while it is
// absent. The trace covers every object either way.

#include "middleware/emulatorselection.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "middleware/middlewarestatus.h"
#include "state/emulatorstate.h"

namespace {

using Brevik::QuillEmulator::BasicImpl::DiscoveredSDOlist;
using Brevik::QuillEmulator::Proxy;

// An object whose state carries its own tag in posX and attribute2, so that what lands
// in EmulatorState tells which object it came from.
DCT::Utils::ManagedPtr<Proxy> object(const std::string& name, double tag) {
  Brevik::QuillEmulator::PublicationStateValues v;
  v.posX = tag;
  v.attribute2 = tag;
  v.yaw = tag / 100.0;
  return DCT::Utils::ManagedPtr<Proxy>(
      new Proxy(name + "@host/1#" + std::to_string(tag), name, "emulator", Brevik::QuillEmulator::makePublicationState(v)));
}

DiscoveredSDOlist listOf(std::vector<std::pair<const char*, double>> objects) {
  DiscoveredSDOlist list;
  for (const auto& [name, tag] : objects) list.push_back(object(name, tag));
  return list;
}

// One cycle after another, as the thread sees the list change between them.
struct Cycle {
  std::vector<std::pair<const char*, double>> objects;
  double posXAfter;  // what EmulatorState.posX holds after the cycle
  PollOutcome outcome;
};

struct SelectionCase {
  const char* name;
  const char* follow;  // "" for no setting
  std::vector<Cycle> cycles;
};

void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.name; }

class PollDiscoveredObjects : public ::testing::TestWithParam<SelectionCase> {
 protected:
  void SetUp() override {
    EmulatorState.posX = -1.0;  // nothing copied yet
    EmulatorState.attribute2 = -1.0;
  }
};

TEST_P(PollDiscoveredObjects, CopiesWhatIsFollowedAndKeepsTheLastValuesWhileItIsAbsent) {
  int n = 0;
  for (const Cycle& cycle : GetParam().cycles) {
    SCOPED_TRACE("cycle " + std::to_string(++n));
    const DiscoveredSDOlist list = listOf(cycle.objects);
    std::ostringstream trace;
    EXPECT_EQ(pollDiscoveredObjects(list, GetParam().follow, &trace), cycle.outcome);
    EXPECT_EQ(EmulatorState.posX, cycle.posXAfter);
    EXPECT_EQ(EmulatorState.attribute2, cycle.posXAfter) << "every field comes from the same object";

    // The trace lists every object, followed or not.
    std::string expected;
    if (!list.empty()) {
      expected = "Number of Quill = " + std::to_string(list.size()) + "\n";
      for (std::size_t k = 1; k <= list.size(); ++k) expected += "Stuff for Quill # " + std::to_string(k) + "\n";
    }
    EXPECT_EQ(trace.str(), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PollDiscoveredObjects,
    ::testing::Values(
        SelectionCase{"NoSettingTheLastInTheListWins",
                      "",
                      {{{{"Quill1", 1}, {"Quill2", 2}}, 2, {2, 0}},
                       {{{"Quill2", 2}, {"Quill1", 1}}, 1, {2, 0}},
                       {{}, 1, {0, 0}}}},
        SelectionCase{"TheNamedObjectWhereverItStandsInTheList",
                      "Quill2",
                      {{{{"Quill1", 1}, {"Quill2", 2}, {"Quill3", 3}}, 2, {3, 1}},
                       {{{"Quill2", 2}, {"Quill3", 3}}, 2, {2, 1}}}},
        SelectionCase{"AbsentThenAppearing",
                      "Quill2",
                      {{{}, -1, {0, 0}}, {{{"Quill1", 1}}, -1, {1, 0}}, {{{"Quill1", 1}, {"Quill2", 2}}, 2, {2, 1}}}},
        SelectionCase{"WithdrawnThenBack",
                      "Quill2",
                      {{{{"Quill1", 1}, {"Quill2", 2}}, 2, {2, 1}},
                       {{{"Quill1", 1}}, 2, {1, 0}},
                       {{}, 2, {0, 0}},
                       // Back from a restarted publisher, with new values, now last.
                       {{{"Quill1", 1}, {"Quill2", 22}}, 22, {2, 1}}}},
        SelectionCase{"SimilarNamesAreToldApartExactly",
                      "Quill1",
                      {{{{"Quill10", 10}, {"Quill1", 1}, {"Quill11", 11}, {"quill1", 7}, {"Quill1 ", 8}}, 1, {5, 1}},
                       {{{"Quill10", 10}, {"Quill11", 11}, {"Quill", 9}}, 1, {3, 0}}}},
        SelectionCase{"ThePrefixOfANameIsNoMatch",
                      "Quill",
                      {{{{"Quill1", 1}, {"Quill10", 10}}, -1, {2, 0}}}},
        SelectionCase{"OfTwoNamesakesTheLastDiscoveredWins",
                      "Quill2",
                      {{{{"Quill2", 2}, {"Quill1", 1}, {"Quill2", 22}}, 22, {3, 2}}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PollDiscoveredObjects, WithoutATraceStreamNothingIsWrittenAndTheCopyIsTheSame) {
  const DiscoveredSDOlist list = listOf({{"Quill1", 1}, {"Quill2", 2}});
  EXPECT_EQ(pollDiscoveredObjects(list, "Quill1", nullptr), (PollOutcome{2, 1}));
  EXPECT_EQ(EmulatorState.posX, 1.0);
}

// The follower fetches the followed object's state only: a proxy that cannot give one
// (an empty state pointer throws when dereferenced) does no harm unless it is followed.
TEST(PollDiscoveredObjects, OnlyTheFollowedObjectsStateIsFetched) {
  DiscoveredSDOlist list = listOf({{"Quill1", 1}});
  list.push_back(DCT::Utils::ManagedPtr<Proxy>(new Proxy("broken@host/1#9", "Broken", "emulator", {})));
  EXPECT_EQ(pollDiscoveredObjects(list, "Quill1", nullptr), (PollOutcome{2, 1}));
  EXPECT_EQ(EmulatorState.posX, 1.0);
  EXPECT_THROW(pollDiscoveredObjects(list, "", nullptr), DCT::Utils::NullPointerError);
}

TEST(FollowedObject, IsTheLastOneCarryingTheNameAndCountsItsNamesakes) {
  const DiscoveredSDOlist list = listOf({{"Quill2", 2}, {"Quill20", 20}, {"Quill2", 22}});
  std::size_t namesakes = 0;
  const Proxy* followed = followedObject(list, "Quill2", &namesakes);
  ASSERT_NE(followed, nullptr);
  EXPECT_EQ(followed->getPublicationState()->get_posX(), 22.0);
  EXPECT_EQ(namesakes, 2u);
  EXPECT_EQ(followedObject(list, "Quill", &namesakes), nullptr);
  EXPECT_EQ(namesakes, 0u);
}

// What the status bar shows of it.
struct FollowingWords {
  MiddlewareState state;
  const char* follow;
  std::size_t objects, namesakes;
  const char* words;
};

TEST(DescribeFollowing, SaysWhatAJoinedThreadFollows) {
  const FollowingWords cases[] = {
      {MiddlewareState::Joined, "Quill2", 3, 1, "Following Quill2 (3 objects)"},
      {MiddlewareState::Joined, "Quill2", 1, 1, "Following Quill2 (1 object)"},
      {MiddlewareState::Joined, "Quill2", 2, 0, "Quill2 not in the execution"},
      {MiddlewareState::Joined, "Quill2", 0, 0, "Quill2 not in the execution"},
      {MiddlewareState::Joined, "Quill2", 4, 2, "Following Quill2 (4 objects, 2 of them named Quill2: the last discovered)"},
      // Nothing to say: no object named, or no thread polling.
      {MiddlewareState::Joined, "", 3, 0, ""},
      {MiddlewareState::Joining, "Quill2", 0, 0, ""},
      {MiddlewareState::Resigned, "Quill2", 3, 1, ""},
      {MiddlewareState::Left, "Quill2", 3, 1, ""},
  };
  for (const auto& c : cases) {
    MiddlewareStatus status;
    status.state = c.state;
    status.followObject = c.follow;
    status.objects = c.objects;
    status.namesakes = c.namesakes;
    EXPECT_EQ(describeFollowing(status), c.words) << describeMiddlewareStatus(status);
  }
}

}  // namespace
