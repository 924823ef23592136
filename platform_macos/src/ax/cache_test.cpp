/*
 * Follows element references through the cache: out of a node list, into a stored list, and out
 * again by position with an extra retain. Retain counts of single references and the total held
 * show who owns what after a store, a lookup, a replacement, a move and a drop. Raw pointers are
 * kept beside the holders only to compare identity and counts. The last test works on a snapshot
 * directly, to check the order in which it releases.
 */
#include "cache.h"

#include <gtest/gtest.h>
#include <macsim/testing.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "test_support/retain_baseline.h"

namespace platform_macos::ax {
namespace {

// Five plain elements under one window are enough, since the cache looks only at references and
// never at what the elements contain.
const char* const kDesktop = R"({
  "applications": [
    {"pid": 100, "windows": [
      {"id": "w", "window": 77,
       "children": [{"id": "a"}, {"id": "b"}, {"id": "c"}, {"id": "d"}, {"id": "e"}]}
    ]}
  ]
})";

// These match the desktop, but to the cache they are just the two halves of a key; some tests
// store lists under neighbouring numbers that no window here has.
constexpr std::int32_t kPid = 100;
constexpr std::uint32_t kWindow = 77;

class ElementCacheTest : public kiv::test_support::RetainBaselineTest {
 protected:
  void SetUp() override { load_desktop(kDesktop); }

  // A node list as the walk makes it: every node indexed by its position, each element +1.
  static NodeList nodes_of(const std::vector<std::string>& ids) {
    NodeList nodes;
    for (const std::string& id : ids) {
      AXNode node;
      // The size before the push is the position the node is about to take: 0 for the first, 1 for
      // the next.
      node.index = nodes.size();
      // The first node is the root and has no parent; the others are made its direct children. The
      // cache does not read this field.
      if (!nodes.empty()) {
        node.parent = 0;
      }
      node.element = RetainedElement::adopt(macsim::copy_element(id));
      EXPECT_TRUE(node.element) << id;
      // Moved, so the element goes into the list with the single retain it came with.
      nodes.push_back(std::move(node));
    }
    return nodes;
  }

  // The reference from the lookup is released on return, so calling this leaves the counts as they
  // were. An empty holder becomes a marker text that is no element's id.
  static std::string id_at(const ElementCache& cache, std::int32_t pid, std::uint32_t window,
                           std::uint64_t position) {
    const RetainedElement element = cache.get_element_retained(pid, window, position);
    return element ? macsim::element_id(element.get()) : "<none>";
  }
};

TEST_F(ElementCacheTest, NewCacheGivesNoneEverywhere) {
  const ElementCache cache = ElementCache::new_();
  // The extreme position matters as much as 0: with no list stored, no position may lead to an
  // element.
  for (std::uint64_t position : {std::uint64_t{0}, std::uint64_t{1}, UINT64_MAX}) {
    EXPECT_FALSE(cache.get_element_retained(kPid, kWindow, position));
  }
  EXPECT_EQ(held(), 0);
}

TEST_F(ElementCacheTest, UpdateTakesOverTheNodesRetainsAndServesThemByPosition) {
  ElementCache cache = ElementCache::new_();
  NodeList nodes = nodes_of({"a", "b", "c"});
  std::vector<AXUIElementRef> raw;
  // Noted before the update, which empties the nodes' holders. The pointers stay usable because
  // the cache then keeps the elements alive.
  for (const AXNode& node : nodes) {
    raw.push_back(node.element.get());
  }
  cache.update(kPid, kWindow, nodes);
  for (const AXNode& node : nodes) {
    EXPECT_FALSE(node.element) << "the node kept a reference the cache took over";
  }
  // Dropping the emptied nodes must release nothing, so the three references counted next belong
  // to the cache alone.
  nodes.clear();
  EXPECT_EQ(held(), 3);
  for (std::size_t position = 0; position < raw.size(); ++position) {
    SCOPED_TRACE(position);
    EXPECT_EQ(macsim::retain_count(raw[position]), 1);
    const RetainedElement element = cache.get_element_retained(kPid, kWindow, position);
    ASSERT_TRUE(element);
    EXPECT_EQ(element.get(), raw[position]);
    // One retain is the cache's and one belongs to the reference just handed out.
    EXPECT_EQ(macsim::retain_count(raw[position]), 2);
  }
  EXPECT_EQ(id_at(cache, kPid, kWindow, 0), "a");
  EXPECT_EQ(id_at(cache, kPid, kWindow, 1), "b");
  EXPECT_EQ(id_at(cache, kPid, kWindow, 2), "c");
  // With three stored, position 3 is the first one out of range. The largest 64-bit value has to
  // be refused too, and not be shortened into a valid position.
  EXPECT_EQ(id_at(cache, kPid, kWindow, 3), "<none>");
  EXPECT_EQ(id_at(cache, kPid, kWindow, UINT64_MAX), "<none>");
  EXPECT_EQ(held(), 3);
}

TEST_F(ElementCacheTest, PositionIsTheRankAmongIndexedNodes) {
  ElementCache cache = ElementCache::new_();
  {
    // Only the first and third nodes have an index, so they land at positions 0 and 1 whatever
    // their index values, 7 and 0, say.
    NodeList nodes = nodes_of({"a", "b", "c"});
    nodes[0].index = 7;  // the value is not read, only its presence
    nodes[1].index.reset();
    nodes[2].index = 0;
    cache.update(kPid, kWindow, nodes);
    EXPECT_TRUE(nodes[1].element) << "a node that is not stored keeps its reference";
    // Two references now belong to the cache and one still to the node that was passed over.
    EXPECT_EQ(held(), 3);
  }
  EXPECT_EQ(held(), 2);  // the unstored node's reference went with the node list
  EXPECT_EQ(id_at(cache, kPid, kWindow, 0), "a");
  EXPECT_EQ(id_at(cache, kPid, kWindow, 1), "c");
  EXPECT_EQ(id_at(cache, kPid, kWindow, 2), "<none>");
}

TEST_F(ElementCacheTest, AnIndexedNodeWithoutAnElementLeavesAnEmptySlot) {
  ElementCache cache = ElementCache::new_();
  NodeList nodes = nodes_of({"a", "b"});
  // The node keeps its index, so it still takes position 0 and "b" stays at 1; leaving it out
  // would shift every later position. From outside, the empty slot looks the same as a position
  // out of range.
  nodes[0].element.reset();
  cache.update(kPid, kWindow, nodes);
  EXPECT_FALSE(cache.get_element_retained(kPid, kWindow, 0));
  EXPECT_EQ(id_at(cache, kPid, kWindow, 1), "b");
}

TEST_F(ElementCacheTest, ReplacementReleasesTheOldListOnceAndHandedOutReferencesStayValid) {
  ElementCache cache = ElementCache::new_();
  NodeList first = nodes_of({"a", "b", "c"});
  const AXUIElementRef a = first[0].element.get();
  const AXUIElementRef c = first[2].element.get();
  cache.update(kPid, kWindow, first);

  // This retain is separate from the cache's and has to outlive the replacement below.
  const RetainedElement kept = cache.get_element_retained(kPid, kWindow, 0);
  ASSERT_EQ(kept.get(), a);
  // The same reference object in both lists, with its own retain for the new one.
  NodeList second = nodes_of({"d"});
  AXNode shared;
  shared.index = 1;
  // Gives the new list a retain of its own. Without it, releasing the old list would take away the
  // reference that the new list relies on.
  shared.element = RetainedElement::retain(c);
  second.push_back(std::move(shared));
  EXPECT_EQ(macsim::retain_count(a), 2);
  EXPECT_EQ(macsim::retain_count(c), 2);
  EXPECT_EQ(held(), 6);  // a, b, c (cache), a (kept), d, c (second list)

  cache.update(kPid, kWindow, second);
  // a, b and c were each released once: a lives on in `kept`, c in the new list, b is gone.
  EXPECT_EQ(held(), 3);
  // Down from 2, as the old list's retain is gone and the one in "kept" remains.
  EXPECT_EQ(macsim::retain_count(a), 1);
  EXPECT_EQ(macsim::retain_count(c), 1);
  EXPECT_EQ(macsim::element_id(kept.get()), "a");
  EXPECT_EQ(id_at(cache, kPid, kWindow, 0), "d");
  EXPECT_EQ(id_at(cache, kPid, kWindow, 1), "c");
  EXPECT_EQ(id_at(cache, kPid, kWindow, 2), "<none>");
}

TEST_F(ElementCacheTest, KeysAreKeptApart) {
  ElementCache cache = ElementCache::new_();
  NodeList first = nodes_of({"a", "b"});
  NodeList second = nodes_of({"c"});
  cache.update(kPid, kWindow, first);
  // A different window of the same process is a separate key, so this store replaces nothing.
  cache.update(kPid, kWindow + 1, second);
  EXPECT_EQ(id_at(cache, kPid, kWindow, 0), "a");
  EXPECT_EQ(id_at(cache, kPid, kWindow, 1), "b");
  EXPECT_EQ(id_at(cache, kPid, kWindow + 1, 0), "c");
  EXPECT_EQ(id_at(cache, kPid, kWindow + 1, 1), "<none>");
  // The same window id under another process, and the pid and window swapped, find nothing.
  EXPECT_EQ(id_at(cache, kPid + 1, kWindow, 0), "<none>");
  // Process 77 with window 100 holds the same two numbers in the other order, so a key that merely
  // combined them without regard to order would wrongly match.
  EXPECT_EQ(id_at(cache, static_cast<std::int32_t>(kWindow), static_cast<std::uint32_t>(kPid), 0),
            "<none>");
  // A negative process id is a key like any other and must not match its positive counterpart.
  EXPECT_EQ(id_at(cache, -kPid, kWindow, 0), "<none>");
  EXPECT_EQ(held(), 3);
}

TEST_F(ElementCacheTest, RepeatedLookupsLeaveTheRetainCountWhereItWas) {
  ElementCache cache = ElementCache::new_();
  NodeList nodes = nodes_of({"a", "b"});
  const AXUIElementRef b = nodes[1].element.get();
  cache.update(kPid, kWindow, nodes);
  // Many rounds make even a small imbalance visible: a lookup that kept its retain would show 3 in
  // the second round, and the assertion stops there.
  for (int i = 0; i < 1000; ++i) {
    const RetainedElement element = cache.get_element_retained(kPid, kWindow, 1);
    ASSERT_EQ(macsim::retain_count(b), 2);
  }
  EXPECT_EQ(macsim::retain_count(b), 1);
  EXPECT_EQ(held(), 2);
}

TEST_F(ElementCacheTest, DroppingTheCacheReleasesEveryReferenceOnce) {
  {
    ElementCache cache = ElementCache::new_();
    NodeList first = nodes_of({"a", "b", "c"});
    NodeList second = nodes_of({"d", "e"});
    cache.update(kPid, kWindow, first);
    cache.update(kPid + 1, kWindow, second);
    // Both node lists are still alive here but hold nothing, so all five references are the
    // cache's: three under one key and two under the other.
    EXPECT_EQ(held(), 5);
  }
  EXPECT_EQ(held(), 0);
}

TEST_F(ElementCacheTest, MovedCacheKeepsItsListsAndReleasesThemOnce) {
  ElementCache moved_into = ElementCache::new_();
  {
    ElementCache original = ElementCache::new_();
    NodeList nodes = nodes_of({"a", "b"});
    original.update(kPid, kWindow, nodes);
    // The source gives up its storage and is destroyed at the end of the block without releasing
    // anything. A cache that has been moved from has no storage behind it and must not be used for
    // lookups or updates.
    moved_into = std::move(original);
  }
  EXPECT_EQ(held(), 2);
  EXPECT_EQ(id_at(moved_into, kPid, kWindow, 1), "b");
  // The assignment above and this construction are separate operations, and both have to carry the
  // lists over without touching a retain.
  ElementCache constructed(std::move(moved_into));
  EXPECT_EQ(id_at(constructed, kPid, kWindow, 0), "a");
  EXPECT_EQ(held(), 2);
}

TEST_F(ElementCacheTest, SnapshotReleasesItsReferencesInListOrder) {
  // The stand-in reuses freed storage last-in first-out, so the references made after the drop
  // take the freed addresses in the reverse of the order in which they were released.
  std::vector<AXUIElementRef> stored;
  {
    std::vector<RetainedElement> elements;
    for (const char* id : {"a", "b", "c"}) {
      elements.push_back(RetainedElement::adopt(macsim::copy_element(id)));
      // Only the addresses are of interest; they are compared after the elements are gone and
      // never used to reach them.
      stored.push_back(elements.back().get());
    }
    // Destroyed at the end of this block, which is the release being tested.
    const CachedSnapshot snapshot(std::move(elements));
  }
  std::vector<RetainedElement> fresh;
  for (int i = 0; i < 3; ++i) {
    // Which element is copied does not matter, only the address it gets. All three are kept alive
    // so that each takes a different freed place.
    fresh.push_back(RetainedElement::adopt(macsim::copy_element("d")));
  }
  // Releasing a, b, c leaves the place of c on top, so the first new reference gets it, then b's,
  // then a's. A release from back to front would give the addresses in the opposite order.
  EXPECT_EQ(fresh[0].get(), stored[2]);
  EXPECT_EQ(fresh[1].get(), stored[1]);
  EXPECT_EQ(fresh[2].get(), stored[0]);
}

}  // namespace
}  // namespace platform_macos::ax
