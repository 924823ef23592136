/*
 * Checks how one accessibility element is turned into Metadata, against a desktop simulated by
 * macsim. A table pairs element descriptions with expected results; each element is loaded as the
 * child of a window, read back and compared as text. Further tests cover an element that vanishes
 * between two reads, objects that are no elements, and the number of accessibility calls, where
 * the counters have to be reset after the element is fetched and before it is read. After each
 * test the simulator must report nothing outstanding, so a leak fails a test whose values were
 * right.
 */
#include "mac_native/metadata.h"

#include <gtest/gtest.h>
#include <macsim/testing.h>

#include <limits>
#include <sstream>

#include "ax/cf_ref.h"
#include "mac_native/belongs.h"
#include "test_support/session_test.h"

namespace kiv::mac_native {
namespace {

namespace test = test_support::session_test;

using mac_wire::JsonValue;
using mac_wire::StringAttribute;
using platform_macos::ax::CFRef;
using platform_macos::ax::RetainedElement;
using test::element;
using test::Element;
using test::kPid;
using test::kWindow;

// Neither value passes std::isfinite, which usable_bounds asks of all four numbers.
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();

// Renders all fields as one line, so a mismatch prints both observations whole. Brackets tell an
// empty or blank text from an absent one, and the settable attributes appear in their stored
// order, so a wrong order fails too.
std::string describe(const std::optional<Metadata>& m) {
  if (!m) return "none";
  std::ostringstream out;
  out << "role=" << m->role << " name=" << (m->name ? "[" + *m->name + "]" : "none")
      << " complete=" << m->name_complete
      << " value=" << (m->value ? "[" + *m->value + "]" : "none") << " bounds=" << m->bounds.x
      << "," << m->bounds.y << "," << m->bounds.width << "," << m->bounds.height
      << " enabled=" << m->enabled << " pressable=" << m->pressable << " settable=";
  for (StringAttribute a : m->settable) out << mac_wire::string_attribute_name(a) << ";";
  return out.str();
}

// Metadata of the element with the default look of test::element.
Metadata plain_metadata(const std::string& role = "AXButton") {
  // Name, value and settable stay empty, pressable false and name_complete true by the defaults of
  // Metadata, so a case sets just what differs.
  Metadata m;
  m.role = role;
  m.bounds = Bounds{10, 20, 100, 30};
  m.enabled = true;
  return m;
}

std::optional<Metadata> metadata_of(const std::string& id) {
  // adopt takes over the reference that copy_element hands out, and it is released on return; the
  // Metadata returned does not depend on it.
  RetainedElement ref = RetainedElement::adopt(macsim::copy_element(id));
  EXPECT_TRUE(ref) << id;
  return metadata(ref.get(), kPid, kWindow);
}

// Loads a window whose only child is `node` and reads the child's metadata.
std::optional<Metadata> read_child(const Element& node) {
  macsim::load_desktop_or_die(test::desktop({test::window_element().child(node)}));
  return metadata_of(node.id());
}

class MetadataTest : public ::testing::Test {
 protected:
  // Runs once the locals of the test body are destroyed, so the references a test held itself are
  // already given back when the count is taken.
  void TearDown() override { EXPECT_EQ(macsim::outstanding(), 0); }
};

// An expected value of nullopt means that metadata refuses the element altogether, which differs
// from a Metadata with empty fields.
struct Case {
  const char* label;
  Element node;
  std::optional<Metadata> expected;
};

std::vector<Case> cases() {
  const std::string a600(600, 'a');
  const std::string a5000(5000, 'v');
  const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600, two code units
  std::vector<Case> table;

  // A role must be read whole: 64 units just fit kRoleLimit, while at 65 the text is cut, complete
  // is false and the element is refused. A name that is cut is kept and marked instead.
  table.push_back({"role of 64 units", element("e", std::string(64, 'R')),
                   plain_metadata(std::string(64, 'R'))});
  table.push_back({"role of 65 units", element("e", std::string(65, 'R')), std::nullopt});
  table.push_back(
      {"role missing", element("e", "AXButton").without_attribute("AXRole"), std::nullopt});
  table.push_back({"role empty", element("e", ""), std::nullopt});
  table.push_back({"role not a string",
                   element("e", "x").attribute("AXRole", JsonValue::integer(5)), std::nullopt});
  {
    // A failing role call ends like a missing role: no text, hence no metadata.
    Element node = element("e", "AXButton");
    node.error("AXRole", -25202);
    table.push_back({"role call fails", node, std::nullopt});
  }
  {
    Metadata m = plain_metadata();
    m.name = "Save";
    table.push_back({"blank title falls through to the description",
                     element("e", "AXButton")
                         .string_attribute("AXTitle", " \t\n ")
                         .string_attribute("AXDescription", "Save"),
                     m});
  }
  {
    // Title and description hold nothing but white space beyond ASCII, so the loop over the name
    // sources goes on to its third and last entry.
    Metadata m = plain_metadata();
    m.name = "id-7";
    table.push_back({"Unicode white space is blank; identifier is the last source",
                     element("e", "AXButton")
                         .string_attribute("AXTitle", "\xC2\xA0\xE3\x80\x80\xE2\x80\xAF")
                         .string_attribute("AXDescription", "\xE2\x80\xA8")
                         .string_attribute("AXIdentifier", "id-7"),
                     m});
  }
  {
    // The title counts as non-blank, so the loop stops there and the description "D" is not used.
    Metadata m = plain_metadata();
    m.name = "\xE2\x80\x8B";  // U+200B is not white space
    table.push_back({"zero width space is a name",
                     element("e", "AXButton")
                         .string_attribute("AXTitle", "\xE2\x80\x8B")
                         .string_attribute("AXDescription", "D"),
                     m});
  }
  {
    // Blankness decides whether a source is used, but the text itself is stored untrimmed.
    Metadata m = plain_metadata();
    m.name = "  Save  ";
    table.push_back(
        {"title spaces kept", element("e", "AXButton").string_attribute("AXTitle", "  Save  "), m});
  }
  {
    Metadata m = plain_metadata();
    m.name = "Title";
    table.push_back({"title not a string is passed over",
                     element("e", "AXButton")
                         .attribute("AXTitle", JsonValue::integer(3))
                         .string_attribute("AXDescription", "Title"),
                     m});
  }
  {
    // The field is enabled, offers AXPress and has a settable string value, so the cut name alone
    // makes can_act false. That leaves pressable false and settable empty, while the value is
    // still read.
    Element node = element("e", "AXTextField")
                       .string_attribute("AXTitle", a600)
                       .string_attribute("AXValue", "x");
    node.actions({"AXPress"});
    node.settable({"AXValue"});
    Metadata m = plain_metadata("AXTextField");
    m.name = std::string(512, 'a');
    m.name_complete = false;
    m.value = "x";
    table.push_back({"title of 600 units is cut and makes the element inert", node, m});
  }
  {
    // 511 units plus a pair make 513, so the cut at 512 falls between the two halves. The half
    // left over becomes U+FFFD and the name is marked incomplete.
    Metadata m = plain_metadata();
    m.name = std::string(511, 'a') + "\xEF\xBF\xBD";
    m.name_complete = false;
    table.push_back(
        {"cut inside a surrogate pair",
         element("e", "AXButton").string_attribute("AXTitle", std::string(511, 'a') + emoji), m});
  }
  {
    // 510 units plus the pair make exactly 512, so nothing is cut and the name stays complete.
    Metadata m = plain_metadata();
    m.name = std::string(510, 'a') + emoji;
    table.push_back(
        {"surrogate pair ending at unit 512 is whole",
         element("e", "AXButton").string_attribute("AXTitle", std::string(510, 'a') + emoji), m});
  }
  {
    // A long value is cut to kValueLimit without any mark; name_complete speaks of the name alone
    // and stays true.
    Metadata m = plain_metadata("AXTextArea");
    m.value = std::string(1024, 'v');
    table.push_back(
        {"value of 5000 units", element("e", "AXTextArea").string_attribute("AXValue", a5000), m});
  }
  {
    // A number is not converted to text: the value is absent, not "12".
    Metadata m = plain_metadata();
    table.push_back({"value not a string",
                     element("e", "AXButton").attribute("AXValue", JsonValue::integer(12)), m});
  }
  // The attribute has to be the boolean object true, so the integer 1 counts as disabled. Each
  // element offers a press and a settable value, which shows that being disabled is what withholds
  // them.
  for (const std::optional<JsonValue>& enabled :
       {std::optional<JsonValue>(), std::optional<JsonValue>(JsonValue::integer(1)),
        std::optional<JsonValue>(JsonValue::boolean(false))}) {
    Element node = element("e", "AXTextField").string_attribute("AXValue", "v");
    if (enabled) {
      node.attribute("AXEnabled", *enabled);
    } else {
      node.without_attribute("AXEnabled");
    }
    node.actions({"AXPress"});
    node.settable({"AXValue"});
    Metadata m = plain_metadata("AXTextField");
    m.value = "v";
    m.enabled = false;
    table.push_back({"AXEnabled missing, a number or false", node, m});
  }
  {
    // One unusable number discards all four: with an infinite width, the valid position 10, 20 is
    // reported as 0, 0 as well.
    Metadata m = plain_metadata();
    m.bounds = Bounds{};
    table.push_back({"infinite width",
                     element("e", "AXButton").attribute("AXSize", test::size(kInfinity, 30)), m});
    table.push_back({"height not a number",
                     element("e", "AXButton").attribute("AXSize", test::size(10, kNotANumber)), m});
    table.push_back({"infinite position",
                     element("e", "AXButton").attribute("AXPosition", test::point(-kInfinity, 3)),
                     m});
    table.push_back({"no position", element("e", "AXButton").without_attribute("AXPosition"), m});
  }
  {
    // Negative coordinates are kept, since usable_bounds refuses negative extents but not negative
    // positions.
    Metadata m = plain_metadata();
    m.bounds = Bounds{-1200, -30, 1, 1};
    table.push_back({"negative position and unit size",
                     element("e", "AXButton")
                         .attribute("AXPosition", test::point(-1200, -30))
                         .attribute("AXSize", test::size(1, 1)),
                     m});
  }
  {
    // Both attributes are reported settable, but AXValue holds a number and fails the string
    // check. The empty AXSelectedText passes, because the type counts and not the length.
    Element node = element("e", "AXTextField")
                       .attribute("AXValue", JsonValue::integer(4))
                       .string_attribute("AXSelectedText", "");
    node.settable({"AXValue", "AXSelectedText"});
    Metadata m = plain_metadata("AXTextField");
    m.settable = {StringAttribute::kSelectedText};
    table.push_back({"settable AXValue that is not a string is not offered", node, m});
  }
  {
    // The element names its settable attributes in the opposite order; the result follows the loop
    // in metadata_of_member. AXPress is found although another action comes before it.
    Element node = element("e", "AXTextField")
                       .string_attribute("AXValue", "v")
                       .string_attribute("AXSelectedText", "s");
    node.settable({"AXSelectedText", "AXValue"});
    node.actions({"AXShowMenu", "AXPress"});
    node.string_attribute("AXTitle", "Field");
    Metadata m = plain_metadata("AXTextField");
    m.name = "Field";
    m.value = "v";
    m.pressable = true;
    m.settable = {StringAttribute::kValue, StringAttribute::kSelectedText};
    table.push_back({"pressable and both attributes settable, in fixed order", node, m});
  }
  {
    // A failed settable query counts as not settable and drops the attribute from the list,
    // without losing the value read earlier or the observation.
    Element node = element("e", "AXTextField").string_attribute("AXValue", "v");
    node.settable({"AXValue"});
    node.error("settable:AXValue", -25204);
    Metadata m = plain_metadata("AXTextField");
    m.value = "v";
    table.push_back({"settable test fails", node, m});
  }
  {
    // AXPressed exceeds the seven-unit bound in offers_press. Shortened to that bound it would
    // read AXPress, so a long name has to be left out rather than cut.
    Element node = element("e", "AXButton");
    node.actions({"AXPressed", "AXPres"});
    table.push_back({"action names must match exactly", node, plain_metadata()});
  }
  {
    // The oversized name is skipped without ending the search, so the AXPress after it is still
    // found.
    Element node = element("e", "AXButton");
    node.actions({std::string(5000, 'A'), "AXPress"});
    Metadata m = plain_metadata();
    m.pressable = true;
    table.push_back({"a long action name is passed over", node, m});
  }
  {
    Element node = element("e", "AXButton");
    node.window(std::nullopt);
    node.attribute("AXWindow", test::ref("win"));
    table.push_back({"belongs through AXWindow", node, plain_metadata()});
  }
  {
    // A window id that does not match is not final: the window named by AXWindow can still show
    // membership. The later case with the same id 78 but without this attribute is refused.
    Element node = element("e", "AXButton");
    node.window(78);
    node.attribute("AXWindow", test::ref("win"));
    table.push_back(
        {"own window id of another window, AXWindow of the bound one", node, plain_metadata()});
  }
  {
    // The attribute carries the text "win" rather than a reference to that window, and a string
    // cannot stand for an element.
    Element node = element("e", "AXButton");
    node.window(std::nullopt);
    node.attribute("AXWindow", test::text("win"));
    table.push_back({"AXWindow not an element", node, std::nullopt});
  }
  {
    Element node = element("e", "AXButton");
    node.window(std::nullopt);
    table.push_back({"no window id at all", node, std::nullopt});
  }
  {
    Element node = element("e", "AXButton");
    node.window(78);
    table.push_back({"another window", node, std::nullopt});
  }
  {
    // The window id is left as it was, so the differing process id alone causes the refusal.
    Element node = element("e", "AXButton");
    node.pid(kPid + 1);
    table.push_back({"another process", node, std::nullopt});
  }
  {
    Element node = element("e", "AXButton");
    node.error("pid", -25204);
    table.push_back({"process id call fails", node, std::nullopt});
  }
  return table;
}

TEST_F(MetadataTest, ReadsEveryFieldAsObserved) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(describe(read_child(c.node)), describe(c.expected));
  }
}

// One reference serves both reads. The first shows that the element was readable, so the second
// can fail only because it vanished, even though the reference is still held.
TEST_F(MetadataTest, VanishedElementHasNoMetadata) {
  macsim::load_desktop_or_die(
      test::desktop({test::window_element().child(test::button("b", "OK"))}));
  RetainedElement ref = RetainedElement::adopt(macsim::copy_element("b"));
  ASSERT_TRUE(metadata(ref.get(), kPid, kWindow));
  ASSERT_TRUE(macsim::vanish("b"));
  EXPECT_FALSE(metadata(ref.get(), kPid, kWindow));
}

TEST_F(MetadataTest, BelongsRefusesNullAndNonElements) {
  macsim::load_desktop_or_die(test::desktop({test::window_element()}));
  EXPECT_FALSE(belongs(nullptr, kPid, kWindow));
  // The cast below changes the pointer type and not the object, so belongs has to detect a Core
  // Foundation object that is no accessibility element.
  const CFRef<CFBooleanRef> boolean = CFRef<CFBooleanRef>::retain(kCFBooleanTrue);
  EXPECT_FALSE(belongs(reinterpret_cast<AXUIElementRef>(boolean.get()), kPid, kWindow));
}

// The calls of one full read set the cost of every snapshot, so they are counted exactly.
TEST_F(MetadataTest, OneReadMakesExactlyTheseCalls) {
  // A key with a name after the colon counts the reads of that attribute, the bare function name
  // counts them all. Calls without a key in a case are not checked there.
  struct CallCase {
    const char* label;
    Element node;
    std::map<std::string, long> expected;
  };
  Element disabled = test::button("d", "Off").attribute("AXEnabled", JsonValue::boolean(false));
  Element untitled = element("u", "AXButton")
                         .string_attribute("AXTitle", " ")
                         .string_attribute("AXDescription", "");
  untitled.actions({"AXPress"});
  // 513 units are one more than kNameLimit, the shortest title that is cut.
  Element cut = test::text_field("c", "v").string_attribute("AXTitle", std::string(513, 'a'));
  cut.actions({"AXPress"});
  Element through_window = test::button("w", "OK");
  through_window.window(std::nullopt);
  through_window.attribute("AXWindow", test::ref("win"));
  // Six copies are the base: role, title, value, position, size and enabled. Blank names add
  // description and identifier, giving 8. The text field adds its description, a second read of
  // AXValue and one of AXSelectedText for the string check, giving 9. Membership through AXWindow
  // adds one, giving 7. The titled button is asked twice whether an attribute is settable but
  // reads nothing again, as neither is.
  const std::vector<CallCase> table = {
      {"enabled button with a title",
       test::button("b", "OK"),
       {{"AXUIElementGetPid", 1},
        {"_AXUIElementGetWindow", 1},
        {"AXUIElementCopyAttributeValue:AXWindow", 0},
        {"AXUIElementCopyAttributeValue:AXRole", 1},
        {"AXUIElementCopyAttributeValue:AXTitle", 1},
        {"AXUIElementCopyAttributeValue:AXDescription", 0},
        {"AXUIElementCopyAttributeValue:AXValue", 1},
        {"AXUIElementCopyAttributeValue:AXPosition", 1},
        {"AXUIElementCopyAttributeValue:AXSize", 1},
        {"AXUIElementCopyAttributeValue:AXEnabled", 1},
        {"AXUIElementCopyActionNames", 1},
        {"AXUIElementIsAttributeSettable", 2},
        {"AXUIElementCopyAttributeValue", 6}}},
      {"disabled button reads no actions and no settable attributes",
       disabled,
       {{"AXUIElementCopyActionNames", 0},
        {"AXUIElementIsAttributeSettable", 0},
        {"AXUIElementCopyAttributeValue", 6}}},
      {"blank names try all three sources",
       untitled,
       {{"AXUIElementCopyAttributeValue:AXTitle", 1},
        {"AXUIElementCopyAttributeValue:AXDescription", 1},
        {"AXUIElementCopyAttributeValue:AXIdentifier", 1},
        {"AXUIElementCopyAttributeValue", 8}}},
      {"settable text field reads each settable value",
       test::text_field("f", "v").string_attribute("AXDescription", "Field f"),
       {{"AXUIElementIsAttributeSettable", 2},
        {"AXUIElementCopyAttributeValue:AXValue", 2},
        {"AXUIElementCopyAttributeValue:AXSelectedText", 1},
        {"AXUIElementCopyAttributeValue", 9}}},
      {"cut name reads no actions and no settable attributes",
       cut,
       {{"AXUIElementCopyActionNames", 0},
        {"AXUIElementIsAttributeSettable", 0},
        {"AXUIElementCopyAttributeValue:AXValue", 1},
        {"AXUIElementCopyAttributeValue", 6}}},
      {"own window id unavailable: the AXWindow element's id is asked",
       through_window,
       {{"AXUIElementGetPid", 1},
        {"_AXUIElementGetWindow", 2},
        {"AXUIElementCopyAttributeValue:AXWindow", 1},
        {"AXUIElementCopyAttributeValue", 7}}},
  };
  for (const CallCase& c : table) {
    SCOPED_TRACE(c.label);
    macsim::load_desktop_or_die(test::desktop({test::window_element().child(c.node)}));
    RetainedElement ref = RetainedElement::adopt(macsim::copy_element(c.node.id()));
    // Reset after loading and fetching, so that the counts hold the calls of the one metadata read
    // below.
    macsim::reset_calls();
    ASSERT_TRUE(metadata(ref.get(), kPid, kWindow));
    for (const auto& [key, count] : c.expected) EXPECT_EQ(macsim::calls(key), count) << key;
  }
}

TEST_F(MetadataTest, RoleFailureStopsReading) {
  macsim::load_desktop_or_die(test::desktop({test::window_element().child(element("e", ""))}));
  RetainedElement ref = RetainedElement::adopt(macsim::copy_element("e"));
  macsim::reset_calls();
  EXPECT_FALSE(metadata(ref.get(), kPid, kWindow));
  // The single copy is the role itself: membership was settled by process and window id, and no
  // name, value or bounds are read after the refusal.
  EXPECT_EQ(macsim::calls("AXUIElementCopyAttributeValue"), 1);
}

}  // namespace
}  // namespace kiv::mac_native
