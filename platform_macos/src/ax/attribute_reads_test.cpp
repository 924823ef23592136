/*
 * Checks attribute reads against a simulated desktop by the values that come back and by the
 * number of requests they cost. The fixture loads the desktop before each test and afterwards
 * requires that no retain is left, so a leak fails the test that caused it. The tests go from the
 * raw batch request, through the check of its reply's shape, to the reader that caches it and the
 * compound reads on top.
 */
#include "attribute_reads.h"

#include <gtest/gtest.h>
#include <macsim/testing.h>

#include <string>
#include <vector>

#include "ax_names.h"
#include "cf_string.h"
#include "test_support/retain_baseline.h"

namespace platform_macos::ax {
namespace {

// Three elements for three outcomes: "win" answers a batch though one attribute fails, "refuses"
// fails a batch but answers single reads, and "dead" fails both.
const char* const kDesktop = R"({"applications": [{"pid": 100, "windows": [
  {"id": "win", "window": 77, "children": [{"id": "b1"}, {"id": "b2"}],
   "attributes": {"AXRole": "AXWindow", "AXTitle": "Main", "AXDescription": null,
                  "AXPosition": {"point": [10, 20]}, "AXSize": {"size": [300, 200]}},
   "errors": {"AXIdentifier": -25204}},
  {"id": "refuses", "errors": {"multiple": -25204}, "children": [{"id": "r1"}],
   "attributes": {"AXRole": "AXGroup", "AXTitle": "Kept"}},
  {"id": "dead", "errors": {"*": -25204}}
]}]})";

// The text of a string value, or "<none>".
std::string text_of(const CFRef<CFTypeRef>& value) {
  if (!has_type(value.get(), CFStringGetTypeID())) return "<none>";
  return read_cf_string(static_cast<CFStringRef>(value.get()), 100).text;
}

// Counts just the two copying calls, so other accessibility calls do not blur the totals compared
// below.
long requests() {
  return macsim::calls("AXUIElementCopyMultipleAttributeValues") +
         macsim::calls("AXUIElementCopyAttributeValue");
}

class AttributeReadsTest : public kiv::test_support::RetainBaselineTest {
 protected:
  void SetUp() override { load_desktop(kDesktop); }
  void TearDown() override {
    // Released first: these references are retains too and would be counted as leaks.
    elements_.clear();
    EXPECT_EQ(held(), 0) << "a read leaked a retain";
  }
  AXUIElementRef element(const std::string& id) {
    // Adopts the retain that copy_element gives; the fixture keeps it until TearDown, so the
    // returned pointer stays usable for the whole test.
    elements_.push_back(RetainedElement::adopt(macsim::copy_element(id)));
    return elements_.back().get();
  }
  std::vector<RetainedElement> elements_;
};

TEST_F(AttributeReadsTest, OneBatchAnswersEachNameAsASingleCopyWould) {
  const AttributeNames names({kRoleAttribute, kTitleAttribute, kDescriptionAttribute,
                              kIdentifierAttribute, kValueAttribute});
  const AXUIElementRef window = element("win");
  // Includes the retain on the window itself, hence a baseline instead of zero.
  const long before = held();
  macsim::reset_calls();
  std::optional<std::vector<AttributeAnswer>> answers = copy_attributes(window, names);
  ASSERT_TRUE(answers);
  ASSERT_EQ(answers->size(), 5u);
  EXPECT_EQ(text_of((*answers)[0].value), "AXWindow");
  EXPECT_EQ(text_of((*answers)[1].value), "Main");
  EXPECT_FALSE((*answers)[2].value);
  // Three ways to have no value stay distinct: the null description gives NoValue, the identifier
  // gives its configured error -25204, and the value attribute, which the window does not define,
  // is unsupported.
  EXPECT_EQ((*answers)[2].error, kAXErrorNoValue);
  EXPECT_EQ((*answers)[3].error, kAXErrorCannotComplete);
  EXPECT_EQ((*answers)[4].error, kAXErrorAttributeUnsupported);
  EXPECT_EQ(macsim::ax_calls(), 1);
  answers.reset();
  EXPECT_EQ(held(), before);  // the answers held the only retains, and the array is gone

  // Failing as a whole: none, for an element that refuses batches and one that answers nothing.
  EXPECT_FALSE(copy_attributes(element("refuses"), names));
  EXPECT_FALSE(copy_attributes(element("dead"), names));
}

TEST_F(AttributeReadsTest, AnAnswerOfAnotherShapeIsNotTrusted) {
  const AttributeNames names({kRoleAttribute, kTitleAttribute, kValueAttribute});
  CFRef<CFArrayRef> values;
  // Options 0 does not ask to stop at the first error, so the value attribute, which the window
  // lacks, still fills a slot and the array has three entries.
  ASSERT_EQ(AXUIElementCopyMultipleAttributeValues(element("win"), names.array(), 0, values.out()),
            kAXErrorSuccess);
  EXPECT_TRUE(batch_answers(values.get(), 3));
  EXPECT_FALSE(batch_answers(values.get(), 2));
  EXPECT_FALSE(batch_answers(values.get(), 4));
  const CFRef<CFStringRef> text = make_cf_string("not an array");
  EXPECT_FALSE(batch_answers(text.get(), 1));
  EXPECT_FALSE(batch_answers(nullptr, 0));
}

TEST_F(AttributeReadsTest, TheBatchIsReadOnceAtTheFirstCopyAndFallsBackWhenItFails) {
  const AttributeNames names({kRoleAttribute, kTitleAttribute, kChildrenAttribute});
  struct Case {
    const char* id;
    ReadPath path;
    long requests;  // for the five copies below
    bool at_hand;
  };
  // Batched "win" pays one batch plus one read for the name outside it: 2. The single path pays
  // for each of the five copies. "refuses" pays for the failed batch once, then for all five: 6.
  for (const Case& c :
       {Case{"win", ReadPath::kBatched, 2, true}, Case{"win", ReadPath::kSingle, 5, false},
        Case{"refuses", ReadPath::kBatched, 6, false}}) {
    SCOPED_TRACE(c.id);
    AttributeReads reads(element(c.id), c.path, names);
    macsim::reset_calls();
    EXPECT_FALSE(reads.at_hand(kRoleAttribute));  // nothing read yet
    const std::string role = text_of(reads.copy(kRoleAttribute));
    EXPECT_EQ(text_of(reads.copy(kRoleAttribute)), role);  // again, from the same answer
    EXPECT_NE(text_of(reads.copy(kTitleAttribute)), "<none>");
    EXPECT_FALSE(reads.copy(kValueAttribute));  // not among the names: its own
    EXPECT_EQ(copy_children(reads).size(), std::string(c.id) == "win" ? 2u : 1u);
    EXPECT_EQ(reads.at_hand(kTitleAttribute), c.at_hand);
    EXPECT_FALSE(reads.at_hand(kValueAttribute));
    EXPECT_EQ(requests(), c.requests);
  }
}

TEST_F(AttributeReadsTest, CompoundReadsGiveWhatTheElementFormsGive) {
  const AttributeNames names({kPositionAttribute, kSizeAttribute, kChildrenAttribute});
  const AXUIElementRef window = element("win");
  AttributeReads reads(window, ReadPath::kBatched, names);
  const std::optional<Rect> batched = element_screen_rect(reads);
  const std::optional<Rect> single = element_screen_rect(window);
  ASSERT_TRUE(batched && single);
  EXPECT_EQ(batched->x, single->x);
  EXPECT_EQ(batched->height, single->height);
  EXPECT_EQ(copy_children(reads).size(), copy_children(window).size());
  // The window has no such attribute and the batch does not name it, so this goes out as its own
  // request and comes back empty.
  EXPECT_FALSE(copy_element_attr(reads, kWindowAttribute));
}

}  // namespace
}  // namespace platform_macos::ax
