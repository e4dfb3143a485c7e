/*
 * Tests keyboardEventHandler, which keeps two tables keyed by key code: pressFunctions for trigger
 * 1 or the two-argument form, and releaseFunctions for any other trigger. A press entry's
 * pressState makes a held key run its function once, until a key-up resets it to 0; a release
 * function runs on every key-up. A second registration of a key in the same table is refused and
 * reported on stdout. The callbacks are plain functions, so they count calls in file-level globals
 * that SetUp resets.
 */
#include "scene/keyboardeventhandler.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/support/noactions.h"

namespace {

using testing_support::NoActions;

// Globals because registered callbacks are argument-less free functions with nowhere else to
// record a call.
int firstCalls = 0, secondCalls = 0, releaseCalls = 0;
void first() { ++firstCalls; }
void second() { ++secondCalls; }
void released() { ++releaseCalls; }

class KeyboardEventHandler : public testing::Test {
 protected:
  // Reset per test, since the counters outlive each fixture.
  void SetUp() override { firstCalls = secondCalls = releaseCalls = 0; }

  bool send(osgGA::GUIEventAdapter::EventType type, int key) {
    osg::ref_ptr<osgGA::GUIEventAdapter> ea = new osgGA::GUIEventAdapter;
    ea->setEventType(type);
    ea->setKey(key);
    // Returns the handler's own verdict on whether it took the event.
    return handler->handle(*ea, actions);
  }
  bool down(int key) { return send(osgGA::GUIEventAdapter::KEYDOWN, key); }
  bool up(int key) { return send(osgGA::GUIEventAdapter::KEYUP, key); }

  osg::ref_ptr<keyboardEventHandler> handler = new keyboardEventHandler;
  NoActions actions;
};

TEST_F(KeyboardEventHandler, DuplicateKeyKeepsTheFirstFunctionAndSaysSo) {
  EXPECT_TRUE(handler->registerKeyFunction('a', first));
  testing::internal::CaptureStdout();
  // Both this form and trigger 1 go to the press table, so both are duplicates; the message prints
  // the key's numeric code, 97 for 'a'.
  EXPECT_FALSE(handler->registerKeyFunction('a', second));
  EXPECT_FALSE(handler->registerKeyFunction('a', 1, second));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "duplicate key '97' ignored.\nduplicate key '97' ignored.\n");
  down('a');
  EXPECT_EQ(firstCalls, 1);
  EXPECT_EQ(secondCalls, 0);

  // The key-up table is separate: the same key may be registered there once.
  testing::internal::CaptureStdout();
  EXPECT_TRUE(handler->registerKeyFunction('a', 0, released));
  // Trigger 2, like 0, goes to the release table, where 'a' was just registered.
  EXPECT_FALSE(handler->registerKeyFunction('a', 2, second));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "duplicate key '97' ignored.\n");
  EXPECT_EQ(handler->pressFunctions.size(), 1u);
  EXPECT_EQ(handler->releaseFunctions.size(), 1u);
}

TEST_F(KeyboardEventHandler, AnyTriggerOtherThanOneMeansKeyUp) {
  EXPECT_TRUE(handler->registerKeyFunction(1, 1, first));
  EXPECT_TRUE(handler->registerKeyFunction(2, 0, released));
  EXPECT_TRUE(handler->registerKeyFunction(3, -1, released));
  EXPECT_TRUE(handler->registerKeyFunction(4, 7, released));
  EXPECT_EQ(handler->pressFunctions.count(1), 1u);
  EXPECT_EQ(handler->releaseFunctions.size(), 3u);
  // A new press entry starts with pressState 0, meaning not held.
  EXPECT_EQ(handler->pressFunctions.at(1).pressState, 0);
}

TEST_F(KeyboardEventHandler, HeldKeyRunsItsFunctionOncePerPress) {
  handler->registerKeyFunction('w', first);
  EXPECT_TRUE(down('w'));
  // Repeated key-downs are still reported as handled even though the function does not run again.
  EXPECT_TRUE(down('w'));
  EXPECT_TRUE(down('w'));
  EXPECT_EQ(firstCalls, 1);
  EXPECT_EQ(handler->pressFunctions.at('w').pressState, 1);

  EXPECT_FALSE(up('w'));  // reset, but nothing to run on release
  EXPECT_EQ(handler->pressFunctions.at('w').pressState, 0);
  EXPECT_TRUE(down('w'));
  EXPECT_EQ(firstCalls, 2);
}

TEST_F(KeyboardEventHandler, ReleaseFunctionRunsOnEveryKeyUp) {
  handler->registerKeyFunction('s', first);
  handler->registerKeyFunction('s', 0, released);
  down('s');
  EXPECT_TRUE(up('s'));
  // Each key-up runs the release function, whether or not the key was down; the first one also
  // reset pressState, so the next press runs first again.
  EXPECT_TRUE(up('s'));
  EXPECT_EQ(releaseCalls, 2);
  down('s');
  EXPECT_EQ(firstCalls, 2);
}

TEST_F(KeyboardEventHandler, UnknownKeysAndOtherEventsAreNotHandled) {
  handler->registerKeyFunction('a', first);
  handler->registerKeyFunction('b', 0, released);
  EXPECT_FALSE(down('z'));
  EXPECT_FALSE(up('z'));
  // A key with only a release entry is not handled on key-down.
  EXPECT_FALSE(down('b'));  // only a key-up function
  EXPECT_FALSE(send(osgGA::GUIEventAdapter::PUSH, 'a'));
  EXPECT_FALSE(send(osgGA::GUIEventAdapter::FRAME, 'a'));
  EXPECT_EQ(firstCalls + secondCalls + releaseCalls, 0);
}

}  // namespace
