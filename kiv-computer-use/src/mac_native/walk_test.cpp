/*
 * Walks small desktops in macsim and checks which elements are listed, in what order and under
 * which parent. `walk_window` does the walk and turns the nodes into plain ids and parent
 * positions, so that its references are released before a test looks at the result. The fixture
 * then checks that no reference is left over. Call counts show at which step an element was
 * refused.
 */
#include "mac_native/walk.h"

#include <gtest/gtest.h>
#include <macsim/testing.h>

#include "test_support/session_test.h"

namespace kiv::mac_native {
namespace {

namespace test = test_support::session_test;

using platform_macos::ax::CFRef;
using platform_macos::ax::RetainedElement;
using test::button;
using test::element;
using test::Element;
using test::kPid;
using test::kWindow;

// Positions start at 0, so -1 cannot be mistaken for one.
constexpr long long kNoParent = -1;

struct Walked {
  std::vector<std::string> ids;
  std::vector<long long> parents;  // kNoParent for none
};

// Walks the window element `window_id` as initialize does and names the nodes by desktop id.
Walked walk_window(const std::string& window_id = "win") {
  Walked walked;
  RetainedElement window = RetainedElement::adopt(macsim::copy_element(window_id));
  platform_macos::ax::NodeList nodes;
  {
    // The visited set holds a retain on each reference it met. It must be gone before the retain
    // counts are checked below, or they would come out higher.
    VisitedSet visited;
    walk(window.get(), kPid, kWindow, 0, std::nullopt, nodes, visited);
  }
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    EXPECT_EQ(nodes[i].index, std::optional<std::uint64_t>(i));
    // One retain per node; the window node shares its reference with `window`.
    EXPECT_EQ(macsim::retain_count(nodes[i].element.get()), i == 0 ? 2 : 1);
    walked.ids.push_back(macsim::element_id(nodes[i].element.get()));
    walked.parents.push_back(nodes[i].parent ? static_cast<long long>(*nodes[i].parent)
                                             : kNoParent);
  }
  return walked;
}

class WalkTest : public ::testing::Test {
 protected:
  void load(const Element& window) { macsim::load_desktop_or_die(test::desktop({window})); }
  void TearDown() override { EXPECT_EQ(macsim::outstanding(), 0); }
};

using Ids = std::vector<std::string>;

TEST_F(WalkTest, PreOrderWithParents) {
  load(test::window_element()
           .child(element("g1", "AXGroup").child(button("a", "A")).child(button("b", "B")))
           .child(button("c", "C")));
  const Walked walked = walk_window();
  EXPECT_EQ(walked.ids, (Ids{"win", "g1", "a", "b", "c"}));
  // Parents are positions in the list: "a" and "b" both name 1, which is "g1", while "c" goes back
  // to 0, the window.
  EXPECT_EQ(walked.parents, (std::vector<long long>{kNoParent, 0, 1, 1, 0}));
}

// The desktop has 1 + 3 * 201 = 604 elements. The cut falls inside the third group: "g2" is at
// position 403, and the 108 buttons after it, up to "b2_107", fill the list to 512.
TEST_F(WalkTest, StopsAtTheFirst512InPreOrder) {
  Element window = test::window_element();
  Ids all = {"win"};
  for (int g = 0; g < 3; ++g) {
    Element group = element("g" + std::to_string(g), "AXGroup");
    all.push_back(group.id());
    for (int b = 0; b < 200; ++b) {
      const std::string id = "b" + std::to_string(g) + "_" + std::to_string(b);
      group.child(button(id, id));
      all.push_back(id);
    }
    window.child(group);
  }
  load(window);
  const Walked walked = walk_window();
  all.resize(512);
  EXPECT_EQ(walked.ids, all);
}

TEST_F(WalkTest, IncludesDepth32AndNotDepth33) {
  // The chain is built from the inside out, each step wrapping the last, so "e33" ends up deepest
  // and the number in each id is its depth below the window.
  Element chain = element("e33", "AXGroup");
  for (int depth = 32; depth >= 1; --depth) {
    chain = element("e" + std::to_string(depth), "AXGroup").child(chain);
  }
  load(test::window_element().child(chain));
  const Walked walked = walk_window();
  // The window and "e1" to "e32" make 33 nodes.
  ASSERT_EQ(walked.ids.size(), 33u);
  EXPECT_EQ(walked.ids.back(), "e32");
}

// An element keeps the place where pre-order meets it first, so "shared" and its child appear
// under "g1" and not again under "g2". In the two cycles the same rule ends the recursion, and
// siblings after the repeated element are still walked.
TEST_F(WalkTest, ElementReachedTwiceIsListedOnceWhereFirstMet) {
  struct Case {
    const char* label;
    Element window;
    Ids expected;
  };
  const std::vector<Case> table = {
      {"two parents",
       test::window_element()
           .child(element("g1", "AXGroup").child(button("shared", "S").child(button("inner", "I"))))
           .child(element("g2", "AXGroup").child_ref("shared").child(button("after", "A"))),
       {"win", "g1", "shared", "inner", "g2", "after"}},
      {"cycle back to the window",
       test::window_element().child(
           element("g", "AXGroup").child_ref("win").child(button("x", "X"))),
       {"win", "g", "x"}},
      {"cycle through a child",
       test::window_element().child(
           element("g", "AXGroup").child(element("h", "AXGroup").child_ref("g"))),
       {"win", "g", "h"}},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.label);
    load(c.window);
    EXPECT_EQ(walk_window().ids, c.expected);
    // The CFEqual scan refuses the second reference before its metadata is read.
    EXPECT_EQ(macsim::calls("AXUIElementCopyAttributeValue:AXRole"),
              static_cast<long>(c.expected.size()));
  }
}

// "norole" passes the membership test and fails on metadata, while the other two groups already
// fail on membership. The button inside "norole" has a role of its own, so it is missing only
// because its parent was refused.
TEST_F(WalkTest, RefusedElementsAreLeftOutWithTheirSubtree) {
  Element other_pid = element("op", "AXGroup").child(button("op_child", "C"));
  other_pid.pid(kPid + 1);
  Element other_window = element("ow", "AXGroup").child(button("ow_child", "C"));
  other_window.window(kWindow + 1);
  load(test::window_element()
           .child(element("norole", "AXGroup")
                      .without_attribute("AXRole")
                      .child(button("nr_child", "C")))
           .child(other_pid)
           .child(other_window)
           .child(button("kept", "K")));
  EXPECT_EQ(walk_window().ids, (Ids{"win", "kept"}));
  // Membership is tested before metadata, and a refused element's children are never read.
  EXPECT_EQ(macsim::calls("AXUIElementCopyAttributeValue:AXRole"), 3);      // win, norole, kept
  EXPECT_EQ(macsim::calls("AXUIElementCopyAttributeValue:AXChildren"), 2);  // win, kept
}

// The refusal at depth 0 returns before the first node is appended, so the button is not reached
// and the list stays empty.
TEST_F(WalkTest, WindowWithoutMetadataYieldsNoNodes) {
  load(test::window_element().without_attribute("AXRole").child(button("b", "B")));
  EXPECT_TRUE(walk_window().ids.empty());
}

// A refused reference's storage must not be handed to a later element while the walk still
// remembers its address: with the stand-in's last-in, first-out reuse, the grandchildren would get
// the refused siblings' storage and go missing.
TEST_F(WalkTest, RefusedReferenceStorageIsNotReusedDuringTheWalk) {
  // The two refusals happen at different steps, membership and metadata, but both come after the
  // reference was put into the visited set.
  for (const char* refusal : {"other process", "no role"}) {
    SCOPED_TRACE(refusal);
    Element window = test::window_element();
    // The refused siblings come first, so their addresses are already remembered when the groups'
    // children are fetched.
    for (int i = 0; i < 8; ++i) {
      Element refused = element("r" + std::to_string(i), "AXButton");
      if (std::string(refusal) == "no role") {
        refused.without_attribute("AXRole");
      } else {
        refused.pid(kPid + 1);
      }
      window.child(refused);
    }
    window.child(element("g1", "AXGroup").child(button("b1", "1")).child(button("b2", "2")))
        .child(element("g2", "AXGroup").child(button("b3", "3")));
    load(window);
    // Each run has its own visited set and must give the same list, so nothing may carry over from
    // the run before.
    for (int run = 0; run < 3; ++run) {
      EXPECT_EQ(walk_window().ids, (Ids{"win", "g1", "b1", "b2", "g2", "b3"}));
    }
  }
}

}  // namespace
}  // namespace kiv::mac_native
