/*
 * Builds a pseudo-random application window tree from a seed, mixing ordinary elements with odd
 * ones: missing or mistyped attributes, extreme sizes, foreign windows, shared children and
 * injected errors. The tree's shape is drawn first as a list of parent indexes, then elements are
 * built recursively from the root, each drawing its own attributes. All choices come from one
 * generator, so adding, removing or reordering a draw shifts the later choices and gives existing
 * seeds different desktops.
 */
#include "test_support/random_desktop.h"

#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace kiv::test_support {
namespace {

// splitmix64: a small generator whose sequence is fixed by the seed on every platform.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  // The state moves on by a fixed addition, and the mixing works on a copy, so the output is never
  // fed back into the state.
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A bound of 0 gives 0 without drawing, which leaves the sequence where it was.
  std::size_t below(std::size_t bound) { return bound == 0 ? 0 : next() % bound; }
  // The draw lies in 0 to 99, so chance(30) holds for the 30 values 0 to 29, chance(0) never and
  // chance(100) always.
  bool chance(unsigned percent) { return below(100) < percent; }
  // The list must not be empty, since index 0 is used even then. The reference points into the
  // list, so it must not outlive it.
  template <typename T>
  const T& pick(const std::vector<T>& choices) {
    return choices[below(choices.size())];
  }

 private:
  std::uint64_t state_;
};

constexpr std::int32_t kCannotComplete = -25204;
constexpr std::int32_t kAttributeUnsupported = -25205;
constexpr std::int32_t kNoValue = -25212;
constexpr std::int32_t kInvalidElement = -25202;
constexpr std::uint32_t kOtherWindow = 78;

const std::string kEmoji = "\xF0\x9F\x98\x80";  // two UTF-16 code units

// A text value: plain, blank in several ways, cut at or near the name bound (512) or the value
// bound (1024), or with a surrogate pair across the cut.
JsonValue random_text(Random& random, const std::string& plain) {
  // Cases 0 to 8 are the special texts; 9 to 11 fall to the default, so about a quarter of the
  // texts are plain.
  switch (random.below(12)) {
    case 0:
      return text("  " + plain + "  ");
    case 1:
      return text(" \t\n ");
    case 2:
      return text("\xC2\xA0\xE3\x80\x80");  // no-break space, ideographic space
    case 3:
      return text("");
    case 4:
      return text(std::string(512, 'n'));
    case 5:
      return text(std::string(513, 'n'));
    case 6:
      // 511 units plus a pair make 513, so a cut after 512 UTF-16 units falls between the two
      // halves of the pair.
      return text(std::string(511, 'n') + kEmoji);
    case 7:
      return text(std::string(1100, 'v'));
    case 8:
      return text(plain + " \"quoted\" \\ " + kEmoji);
    default:
      return text(plain);
  }
}

// Absent, present without a value, of another type, or a text.
void random_string_attribute(Random& random, Element& element, const std::string& name,
                             const std::string& plain, unsigned present) {
  if (!random.chance(present)) return;
  // Of ten draws, one gives a null value, one an integer and eight a text. This applies only once
  // the attribute is present at all.
  switch (random.below(10)) {
    case 0:
      element.attribute(name, JsonValue());
      break;
    case 1:
      element.attribute(name, JsonValue::integer(7));
      break;
    default:
      element.attribute(name, random_text(random, plain));
      break;
  }
}

void random_role(Random& random, Element& element, const std::string& usual) {
  switch (random.below(20)) {
    case 0:
      element.without_attribute("AXRole");
      break;
    case 1:
      element.string_attribute("AXRole", "");
      break;
    case 2:
      element.attribute("AXRole", JsonValue::integer(5));
      break;
    case 3:
      element.string_attribute("AXRole", std::string(64, 'R'));
      break;
    case 4:
      element.string_attribute("AXRole", std::string(65, 'R'));
      break;
    default:
      element.string_attribute("AXRole", usual);
      break;
  }
}

void random_geometry(Random& random, Element& element) {
  const double x = static_cast<double>(random.below(900)) - 100.0;
  const double y = static_cast<double>(random.below(700)) + 0.5;
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A complete frame is set before the switch, whose cases then remove or replace just the
  // position or just the size. The left edge ranges from -100 to 799 and the width from 10 to 309.
  element.frame(x, y, 10.0 + static_cast<double>(random.below(300)), 20.0);
  switch (random.below(14)) {
    case 0:
      element.without_attribute("AXPosition");
      break;
    case 1:
      element.without_attribute("AXSize");
      break;
    case 2:
      element.attribute("AXSize", size(0.5, 20));
      break;
    case 3:
      element.attribute("AXSize", size(nan, 20));
      break;
    case 4:
      element.attribute("AXPosition", point(inf, 3));
      break;
    case 5:
      element.attribute("AXPosition", text("not a point"));
      break;
    case 6:
      element.attribute("AXSize", JsonValue());
      break;
    default:
      break;
  }
}

// Attribute names stand here beside other keys such as "actions", "pid" and "*"; build draws one
// and hands it to the element together with a code from kErrorCodes.
const std::vector<std::string> kErrorKeys = {
    "AXRole",       "AXTitle",          "AXDescription",
    "AXIdentifier", "AXValue",          "AXPosition",
    "AXSize",       "AXEnabled",        "AXSelectedText",
    "AXWindow",     "AXChildren",       "actions",
    "window",       "settable:AXValue", "settable:AXSelectedText",
    "pid",          "multiple",         "*"};
const std::vector<std::int32_t> kErrorCodes = {kCannotComplete, kAttributeUnsupported, kNoValue,
                                               kInvalidElement};
const std::vector<std::string> kRoles = {"AXButton", "AXTextField", "AXStaticText", "AXGroup",
                                         "AXCheckBox"};

class Maker {
 public:
  explicit Maker(std::uint64_t seed) : random_(seed) {}

  Desktop make() {
    // Mostly small windows; now and then one larger than a walk takes, or a chain deeper.
    const std::size_t shape = random_.below(20);
    // One desktop in twenty gets 560 to 639 elements; the others get 1 to 40.
    const std::size_t count = shape == 0 ? 560 + random_.below(80) : 1 + random_.below(40);
    const bool chain = shape == 1;
    parents_.assign(count, 0);
    // A parent's index is always lower than its child's. That rules out cycles among the parent
    // links and makes each element reachable from element 0.
    for (std::size_t i = 1; i < count; ++i) parents_[i] = chain ? i - 1 : random_.below(i);
    if (chain) parents_.resize(std::min<std::size_t>(count, 40));

    Desktop desktop;
    std::vector<Element> windows;
    // Must be settled before build runs, because membership reads it to decide whether "o0" can be
    // referred to.
    other_ = random_.chance(30);
    if (other_) windows.push_back(other_window());
    windows.push_back(build(0));
    desktop.applications.push_back(Application{kPid, std::move(windows)});
    return desktop;
  }

 private:
  std::string id(std::size_t i) const { return "e" + std::to_string(i); }
  // Each index in parents_ is built into an element, so the id drawn names one that exists at the
  // start.
  std::string some_id() { return id(random_.below(parents_.size())); }

  // A window of the same application that is not the bound one, listed before it.
  Element other_window() {
    Element window = window_element("o0", "Other");
    window.window(kOtherWindow);
    window.child(button("o1", "Elsewhere", 10, 10).window(kOtherWindow));
    return window;
  }

  JsonValue press_effect() {
    switch (random_.below(4)) {
      case 0:
        return set_attribute_effect(some_id(), "AXTitle", text("Pressed"));
      case 1:
        return set_attribute_effect(some_id(), "AXValue", text("changed"));
      case 2:
        // Seldom the window itself.
        return vanish_effect(parents_.size() > 1 ? id(1 + random_.below(parents_.size() - 1))
                                                 : id(0));
      default:
        // The counter gives each appended button its own id, p0, p1 and so on, apart from the "e"
        // and "o" ids of the initial elements.
        return append_child_effect(some_id(),
                                   button("p" + std::to_string(appended_++), "New", 5, 5).json());
    }
  }

  void membership(Element& element) {
    // Of twenty values, 0 gives a foreign process, 1 a foreign window and 2 to 5 no window id; the
    // remaining fourteen leave the element as it was.
    const std::size_t kind = random_.below(20);
    if (kind == 0) {
      element.pid(kPid + 1);
    } else if (kind == 1) {
      element.window(kOtherWindow);
    } else if (kind < 6) {
      // No window id of its own: membership through AXWindow.
      element.window(std::nullopt);
      switch (random_.below(5)) {
        case 0:
          break;  // no AXWindow either
        case 1:
          element.attribute("AXWindow", text("not an element"));
          break;
        case 2:
          // Without the other window there is no "o0", so the reference falls back to the bound
          // window.
          element.attribute("AXWindow", ref(other_ ? "o0" : "e0"));  // another window
          break;
        default:
          element.attribute("AXWindow", ref("e0"));
          break;
      }
    }
  }

  Element build(std::size_t i) {
    const std::string role = i == 0 ? "AXWindow" : random_.pick(kRoles);
    Element element(id(i), role);
    random_role(random_, element, role);
    random_string_attribute(random_, element, "AXTitle", "Title " + std::to_string(i), 60);
    random_string_attribute(random_, element, "AXDescription", "Description", 30);
    random_string_attribute(random_, element, "AXIdentifier", "id-" + std::to_string(i), 20);
    random_string_attribute(random_, element, "AXValue", "value " + std::to_string(i), 50);
    // Of the 40 percent that get a selection, a fifth hold an integer and the rest are split
    // evenly between an empty text and "sel".
    if (random_.chance(40)) {
      element.attribute("AXSelectedText", random_.chance(80) ? text(random_.chance(50) ? "" : "sel")
                                                             : JsonValue::integer(1));
    }
    random_geometry(random_, element);
    switch (random_.below(10)) {
      case 0:
        element.enabled(false);
        break;
      case 1:
        break;  // no AXEnabled
      case 2:
        element.attribute("AXEnabled", JsonValue::integer(1));
        break;
      default:
        element.enabled(true);
        break;
    }
    if (random_.chance(50)) {
      element.actions(random_.chance(80) ? std::vector<std::string>{"AXShowMenu", "AXPress"}
                                         : std::vector<std::string>{"AXShowMenu"});
      // Drawn whether or not AXPress was among the actions just listed, so an effect may sit on an
      // element that does not offer the press.
      if (random_.chance(30)) element.on_press(press_effect());
    }
    if (random_.chance(50)) {
      element.settable(random_.chance(50) ? std::vector<std::string>{"AXValue", "AXSelectedText"}
                                          : std::vector<std::string>{"AXValue"});
    }
    // The root is left out, so it keeps its own window identity, which the AXWindow references to
    // "e0" rely on.
    if (i != 0) membership(element);
    if (random_.chance(i == 0 ? 3 : 8)) {
      element.error(random_.pick(kErrorKeys), random_.pick(kErrorCodes));
    }
    // Starting after i is enough because parents have lower indexes, and it keeps the root, whose
    // own entry is 0, from becoming its own child and recursing forever. With parents_ {0, 0, 0,
    // 1}, build(0) attaches 1 and 2, and build(1) attaches 3.
    for (std::size_t j = i + 1; j < parents_.size(); ++j) {
      if (parents_[j] == i) element.child(build(j));
    }
    // The index lies in 0 to i: the element itself or an ancestor closes a cycle, another earlier
    // element becomes shared. For the root it can only be the root.
    if (random_.chance(4)) element.child_ref(id(random_.below(i + 1)));  // shared or a cycle
    return element;
  }

  Random random_;
  // Entry i holds the index of element i's parent; entry 0 is a filler, as the root has none.
  std::vector<std::size_t> parents_;
  bool other_ = false;  // the application lists another window first
  std::size_t appended_ = 0;
};

}  // namespace

// A fresh Maker for each call means that neither generator state nor the appended-button counter
// carries over between desktops.
Desktop random_desktop(std::uint64_t seed) { return Maker(seed).make(); }

}  // namespace kiv::test_support
