/*
 * Checks XmlNodeRef, a counted handle to a parsed node. Lookups by name ignore case but need the
 * whole name, and a lookup with an iterator resumes after the last match. An empty handle answers
 * every query with null or zero. Copies, assignments and child handles share nodes, so a subtree
 * lives as long as any handle to it.
 */
#include <gtest/gtest.h>

#include <utility>

#include "config/xmlparser.h"

namespace {

TEST(XmlNodeRef, ChildWithIteratorWalksSameNamedChildren) {
  const XmlNodeRef root = parseXmlText("<r><p>1</p><P>2</P><p>3</p></r>", "r");
  int iterator = 0;
  for (const char* expected : {"1", "2", "3"}) {
    const XmlNodeRef found = root.child("p", &iterator);
    EXPECT_STREQ(found.text(0), expected);
  }
  // The iterator ends one past the index of the last match: the third p is child 2, so it reads 3.
  EXPECT_EQ(iterator, 3);
  // A search with nothing left returns an empty node and leaves the iterator unchanged.
  EXPECT_TRUE(root.child("p", &iterator).isEmpty());
  EXPECT_EQ(iterator, 3);
  // Names compare without regard to case, so P also counts the two p children.
  EXPECT_EQ(root.childCount("P"), 3);
}

TEST(XmlNodeRef, ChildWithIteratorSkipsOtherNames) {
  const XmlNodeRef root = parseXmlText("<r><a/><b>1</b><a/><b>2</b></r>", "r");
  int iterator = 0;
  // The first b is child 1, so the iterator moves to 2; the next search starts there and finds
  // child 3.
  EXPECT_STREQ(root.child("b", &iterator).text(0), "1");
  EXPECT_EQ(iterator, 2);
  EXPECT_STREQ(root.child("b", &iterator).text(0), "2");
  EXPECT_EQ(iterator, 4);
  // Without an iterator the search starts at the first child each time.
  EXPECT_STREQ(root.child("b").text(0), "1");
}

TEST(XmlNodeRef, NameMatchesWholeNameOnly) {
  const XmlNodeRef root = parseXmlText("<r><pathname>x</pathname></r>", "r");
  EXPECT_TRUE(root.child("path").isEmpty());
  EXPECT_EQ(root.childCount("path"), 0);
}

TEST(XmlNodeRef, EmptyNodeAnswersEveryQuery) {
  const XmlNodeRef empty;
  int iterator = 2;
  EXPECT_TRUE(empty.isEmpty());
  EXPECT_EQ(empty.name(), nullptr);
  EXPECT_EQ(empty.text(0), nullptr);
  EXPECT_EQ(empty.childCount(), 0);
  EXPECT_EQ(empty.childCount("a"), 0);
  EXPECT_EQ(empty.elementCount(), 0);
  EXPECT_FALSE(empty.isDeclaration());
  EXPECT_TRUE(empty.child(0).isEmpty());
  EXPECT_TRUE(empty.child("a", &iterator).isEmpty());
  EXPECT_EQ(iterator, 2);
  EXPECT_EQ(empty.useCount(), 0);
  EXPECT_TRUE(emptyXmlNode.isEmpty());
}

TEST(XmlNodeRef, TextOutOfRangeIsAbsent) {
  const XmlNodeRef root = parseXmlText("<r>only<x/></r>", "r");
  EXPECT_STREQ(root.text(0), "only");
  EXPECT_EQ(root.text(1), nullptr);
  EXPECT_EQ(root.text(-1), nullptr);
  EXPECT_EQ(root.child("x").text(0), nullptr);
  EXPECT_TRUE(root.child(1).isEmpty());
  EXPECT_TRUE(root.child(-1).isEmpty());
  // The count takes texts and child elements together: one text plus x makes 2.
  EXPECT_EQ(root.elementCount(), 2);
}

TEST(XmlNodeRef, CopiesShareTheNodeAndCountHandles) {
  XmlNodeRef root = parseXmlText("<r><a>t</a></r>", "r");
  EXPECT_EQ(root.useCount(), 1);
  {
    XmlNodeRef copy = root;
    EXPECT_EQ(root.useCount(), 2);
    EXPECT_EQ(copy, root);
    XmlNodeRef assigned;
    assigned = copy;
    EXPECT_EQ(root.useCount(), 3);
    const XmlNodeRef& alias = assigned;
    assigned = alias;  // assigning a handle to itself changes nothing
    EXPECT_EQ(root.useCount(), 3);
    // Moving hands the count from assigned to moved, so it stays 3.
    XmlNodeRef moved = std::move(assigned);
    EXPECT_EQ(root.useCount(), 3);
  }
  EXPECT_EQ(root.useCount(), 1);
  // A child is held by its parent as well.
  EXPECT_EQ(root.child("a").useCount(), 2);
}

TEST(XmlNodeRef, ChildOutlivesItsReleasedParent) {
  XmlNodeRef child;
  {
    const XmlNodeRef root = parseXmlText("<r><a><b>deep</b></a></r>", "r");
    child = root.child("a");
  }
  // Once root is gone, child holds the only count, and its subtree can still be read.
  EXPECT_EQ(child.useCount(), 1);
  EXPECT_STREQ(child.name(), "a");
  EXPECT_STREQ(child.child("b").text(0), "deep");
}

TEST(XmlNodeRef, ReassigningReleasesThePreviousTree) {
  XmlNodeRef node = parseXmlText("<r><a/></r>", "r");
  const XmlNodeRef keptChild = node.child("a");
  node = parseXmlText("<s/>", "s");
  EXPECT_STREQ(node.name(), "s");
  EXPECT_EQ(keptChild.useCount(), 1);
}

}  // namespace
