// The desktop file: what does not fit is refused with a message naming the place, a bad file ends
// the process with status 70, and the built-in sample desktop is what the README promises.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "sample_desktop.h"
#include "test_support.h"

namespace {

using macsim_test::copy;
using macsim_test::units;

// One refused desktop text with a fragment of the message it must give. The fragment is looked up
// anywhere in the message, so it may be just the end of the place, as in "id: expected a string".
struct BadDesktop {
  const char* json;
  const char* message;  // part of the message that says what is wrong
};

// A good desktop is loaded first, so that the lookup of "button" after the loop can show that none
// of the refused loads replaced or emptied it.
TEST(DesktopFormat, RefusesWhatDoesNotFitAndKeepsTheOldDesktop) {
  macsim::load_desktop_or_die(macsim_test::small_desktop);
  const std::vector<BadDesktop> cases = {
      {"{", "not valid JSON"},
      {"[]", "top level: expected an object"},
      {R"({"extra": 1})", "top level: unknown key \"extra\""},
      {R"({"trusted": "yes"})", "trusted: expected a boolean"},
      {R"({"idle_seconds": "soon"})", "idle_seconds: expected a number"},
      {R"({"call_latency_us": -1})", "call_latency_us: expected an integer of at least 0"},
      {R"({"call_latency_us": 1.5})", "call_latency_us"},
      {R"({"applications": {}})", "applications: expected an array"},
      {R"({"applications": [{"windows": []}]})", "applications[0].pid: expected a 32-bit integer"},
      {R"({"applications": [{"pid": 1}, {"pid": 1}]})", "duplicate application pid 1"},
      {R"({"applications": [{"pid": 1, "name": "x"}]})", "applications[0]: unknown key \"name\""},
      {R"({"applications": [{"pid": 1, "windows": [{"id": "a"}, {"id": "a"}]}]})",
       "applications[0].windows[1].id: duplicate id \"a\""},
      {R"({"applications": [{"pid": 1, "windows": [{"id": "a", "children": [{"id": "a"}]}]}]})",
       "windows[0].children[0].id: duplicate id \"a\""},
      {R"({"applications": [{"pid": 1, "windows": [{"id": 3}]}]})", "id: expected a string"},
      {R"({"applications": [{"pid": 1, "windows": [{"children": [{"ref": "zz"}]}]}]})",
       "windows[0].children[0].ref: unknown id \"zz\""},
      {R"({"applications": [{"pid": 1, "windows": [{"attributes": {"AXParent": {"ref": "zz"}}}]}]})",
       "attributes.AXParent.ref: unknown id \"zz\""},
      {R"({"applications": [{"pid": 1, "windows": [{"window": 4294967296}]}]})",
       "windows[0].window: expected an integer from 0 to 4294967295"},
      {R"({"applications": [{"pid": 1, "windows": [{"window": -1}]}]})", "windows[0].window"},
      {R"({"applications": [{"pid": 1, "windows": [{"window": "77"}]}]})", "windows[0].window"},
      {R"({"applications": [{"pid": 1, "windows": [{"kids": []}]}]})", "unknown key \"kids\""},
      {R"({"applications": [{"pid": 1, "windows": [{"children": [3]}]}]})",
       "windows[0].children[0]: expected an element object"},
      {R"({"applications": [{"pid": 1, "windows": [{"settable": "AXValue"}]}]})",
       "settable: expected an array of strings"},
      {R"({"applications": [{"pid": 1, "windows": [{"actions": ["AXPress", 1]}]}]})",
       "actions[1]: expected a string"},
      {R"({"applications": [{"pid": 1, "windows": [{"errors": {"AXRole": 0}}]}]})",
       "errors.AXRole: expected a non-zero AXError"},
      {R"({"applications": [{"pid": 1, "windows": [{"press_result": "lost"}]}]})",
       "windows[0].press_result: expected an AXError"},
      {R"({"applications": [{"pid": 1, "windows": [{"press_latency_us": -5}]}]})",
       "windows[0].press_latency_us: expected an integer >= 0"},
      {R"({"applications": [{"pid": 1, "windows": [{"on_copy": []}]}]})",
       "windows[0].on_copy: expected an object"},
      {R"({"applications": [{"pid": 1, "windows": [{"on_copy": {"AXChildren": [{"target": "zz", "vanish": true}]}}]}]})",
       "on_copy.AXChildren[0]"},
      {R"({"applications": [{"pid": 1, "windows": [{"attributes": {"AXSize": {"size": [1]}}}]}]})",
       "attributes.AXSize.size: expected two numbers"},
      {R"({"applications": [{"pid": 1, "windows": [{"attributes": {"AXP": {"point": [1, "big"]}}}]}]})",
       "attributes.AXP.point"},
      {R"({"applications": [{"pid": 1, "windows": [{"attributes": {"AXR": {"range": [1, 0.5]}}}]}]})",
       "attributes.AXR.range: expected two integers"},
      {R"({"applications": [{"pid": 1, "windows": [{"attributes": {"AXP": {"pointy": [1, 2]}}}]}]})",
       "attributes.AXP: unknown key \"pointy\""},
      {R"({"applications": [{"pid": 1, "windows": [{"attributes": {"AXP": {"point": [1, 2], "size": [1, 2]}}}]}]})",
       "attributes.AXP: expected one of the keys"},
      {R"({"applications": [{"pid": 1, "windows": [{"on_press": [{"target": "zz", "vanish": true}]}]}]})",
       "on_press[0].target: unknown id \"zz\""},
      {R"({"applications": [{"pid": 1, "windows": [{"id": "w", "on_press": [{"target": "w", "vanish": false}]}]}]})",
       "on_press[0].vanish: expected true"},
      {R"({"applications": [{"pid": 1, "windows": [{"id": "w", "on_press": [{"target": "w"}]}]}]})",
       "on_press[0]: expected \"target\" and one of"},
      {R"({"applications": [{"pid": 1, "windows": [{"id": "w", "on_press": [{"trusted": 1}]}]}]})",
       "on_press[0]: a trust effect"},
      {R"({"applications": [{"pid": 1, "windows": [{"id": "w", "on_press": [{"target": "w", "append_child": {"id": "w"}}]}]}]})",
       "duplicate id \"w\""},
      {R"({"applications": [{"pid": 1, "windows": [{"id": "w", "on_press": [{"target": "w", "append_child": {"kids": 1}}]}]}]})",
       "on_press[0].append_child: unknown key \"kids\""},
  };
  // Each case starts with its own empty error, so a message left by an earlier case cannot satisfy
  // a later one.
  for (const BadDesktop& test : cases) {
    std::string error;
    EXPECT_FALSE(macsim::load_desktop(test.json, &error)) << test.json;
    EXPECT_NE(error.find(test.message), std::string::npos)
        << test.json << "\n  gave: " << error << "\n  expected: " << test.message;
  }
  // The old desktop stays.
  AXUIElementRef button = macsim::copy_element("button");
  // A fatal check, because the release below needs a real reference. The lookup hands the test a
  // reference that it has to give back.
  ASSERT_NE(button, nullptr);
  CFRelease(button);
}

// Nesting past the bound is refused before anything recurses over it; a deep tree within it loads.
TEST(DesktopFormat, BoundsTheNesting) {
  // Builds a window with the given number of elements nested inside it. One level gives
  // {"applications": [{"pid": 1, "windows": [{"children": [{}]}]}]}. Each level adds two JSON
  // containers, an object and an array, around the innermost empty element.
  const auto nested_elements = [](int levels) {
    std::string text = R"({"applications": [{"pid": 1, "windows": [)";
    for (int i = 0; i < levels; ++i) {
      text += R"({"children": [)";
    }
    text += "{}";
    for (int i = 0; i < levels; ++i) {
      text += "]}";
    }
    return text + "]}]}";
  };
  std::string error;
  // 400 levels make 800 containers, and the four around the window list plus the innermost element
  // bring it to 805, within the bound of 1000. Counted in containers, 500 levels would already be
  // too deep.
  EXPECT_TRUE(macsim::load_desktop(nested_elements(400), &error)) << error;
  EXPECT_FALSE(macsim::load_desktop(nested_elements(100000), &error));
  EXPECT_NE(error.find("nested deeper than 1000 levels"), std::string::npos) << error;
  // The same bound reached through an attribute value instead of children. Arrays in a value
  // recurse through read_value and not read_element, so this path needs its own case. The 100000
  // brackets sit inside six other containers.
  const std::string deep_value =
      R"({"applications": [{"pid": 1, "windows": [{"attributes": {"A": )" +
      std::string(100000, '[') + std::string(100000, ']') + "}}]}]}";
  EXPECT_FALSE(macsim::load_desktop(deep_value, &error));
  EXPECT_NE(error.find("nested deeper than 1000 levels"), std::string::npos) << error;
}

TEST(DesktopFormat, AcceptsTheEdgesOfTheFormat) {
  // Forward refs, window ids 0 and 4294967295, "nan"/"inf" in geometry, an effect whose target
  // exists only after another effect's append_child, and an empty object.
  ASSERT_TRUE(macsim::load_desktop("{}", nullptr));
  std::string error;
  // "w" lists "later" as a child before "later" is defined, so refs can only be checked once all
  // ids are collected. "added" is defined only inside an append_child, and is accepted as a target
  // because that target is itself in an effect.
  ASSERT_TRUE(macsim::load_desktop(R"({"trusted": false, "idle_seconds": "-inf",
      "call_latency_us": 0, "applications": [{"pid": -5, "windows": [
        {"id": "w", "window": 4294967295, "children": [{"ref": "later"}],
         "attributes": {"AXPosition": {"point": ["nan", "inf"]}, "AXNothing": null}},
        {"id": "later", "window": 0,
         "on_press": [{"target": "w", "append_child": {"id": "added"}},
                      {"target": "added", "attributes": {"AXTitle": "x"}}]}]}]})",
                                   &error))
      << error;
  // The top-level values are checked through the platform calls, which shows that the load reached
  // the state those calls answer from.
  EXPECT_FALSE(AXIsProcessTrusted());
  EXPECT_EQ(CGEventSourceSecondsSinceLastEventType(kCGEventSourceStateHIDSystemState,
                                                   kCGAnyInputEventType),
            -std::numeric_limits<double>::infinity());
  // The desktop was loaded as untrusted, so trust is turned on before the element calls that
  // follow.
  macsim::set_trusted(true);
  // JSON has no numerals for these values, so they are written back as the same strings they were
  // read from.
  EXPECT_EQ(macsim::attribute_json("w", "AXPosition"), R"({"point":["nan","inf"]})");
  AXUIElementRef later = macsim::copy_element("later");
  // Starts at a value other than the expected 0, so the check below passes only if the call really
  // wrote the window id.
  CGWindowID window = 9;
  EXPECT_EQ(_AXUIElementGetWindow(later, &window), kAXErrorSuccess);
  EXPECT_EQ(window, 0u);
  CFRelease(later);
}

// Runs the statement in a freshly started copy of this test program, whose stand-in has not
// loaded anything yet.
class DesktopFileDeathTest : public ::testing::Test {
 protected:
  // The threadsafe style starts the test program again for each death statement, and that child
  // runs the test body from its beginning up to the statement. The fast style only forks, so the
  // child would inherit whatever desktop earlier tests had loaded.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  void TearDown() override { GTEST_FLAG_SET(death_test_style, "fast"); }
};

// Writes the text to a file and returns its path, such as /tmp/macsim_test_bad.json when TMPDIR is
// not set. The path depends only on TMPDIR and the name, so a child that runs the test body again
// arrives at the same file and writes the same text.
std::string write_temporary(const std::string& name, const std::string& text) {
  const char* directory = std::getenv("TMPDIR");
  const std::string path =
      std::string(directory != nullptr ? directory : "/tmp") + "/macsim_test_" + name;
  // The stream is a temporary that is destroyed at the end of this statement, which flushes and
  // closes the file before anyone gets the path.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST_F(DesktopFileDeathTest, ABadDesktopFileEndsTheProcessWithStatus70AtTheFirstPlatformCall) {
  const std::string bad = write_temporary("bad.json", R"({"applications": [{"pid": "1"}]})");
  // The expected output is a regular expression, so the brackets and dots of the place are
  // escaped. The variable is set inside the statement and thus only in the child, where the next
  // call is the first to need a desktop.
  EXPECT_EXIT(
      {
        setenv("MACSIM_DESKTOP", bad.c_str(), 1);
        AXIsProcessTrusted();
      },
      ::testing::ExitedWithCode(70),
      "macsim: " + bad + ": applications\\[0\\]\\.pid: expected a 32-bit integer");
  // A file that cannot be opened ends the process in the same way. The call here is a plain
  // CoreFoundation one, so loading is not tied to the accessibility functions.
  EXPECT_EXIT(
      {
        setenv("MACSIM_DESKTOP", "/nonexistent/desktop.json", 1);
        CFStringGetTypeID();
      },
      ::testing::ExitedWithCode(70), "macsim: /nonexistent/desktop.json: cannot be read");
  // Nothing is read before the first platform call.
  EXPECT_EXIT(
      {
        setenv("MACSIM_DESKTOP", bad.c_str(), 1);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  std::remove(bad.c_str());
}

TEST_F(DesktopFileDeathTest, TheFileNamedByTheEnvironmentIsTheDesktop) {
  const std::string good = write_temporary(
      "good.json",
      R"({"idle_seconds": 7, "applications": [{"pid": 3, "windows": [{"id": "w"}]}]})");
  // The parent sees only the exit status and the error output of the child, so both checks are
  // folded into the status: 0 if the idle time and the element are right, 1 otherwise. The
  // reference to "w" is left to the end of the process.
  EXPECT_EXIT(
      {
        setenv("MACSIM_DESKTOP", good.c_str(), 1);
        const bool idle = CGEventSourceSecondsSinceLastEventType(kCGEventSourceStateHIDSystemState,
                                                                 kCGAnyInputEventType) == 7.0;
        AXUIElementRef w = macsim::copy_element("w");
        std::exit(idle && w != nullptr ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  std::remove(good.c_str());
}

// This is a plain test, outside the fixture that selects the threadsafe style. The expected count
// builds on the child starting with the references its parent holds at that moment.
TEST(ExitReport, IsWrittenAsTheProcessEnds) {
  macsim::load_desktop_or_die(macsim_test::small_desktop);
  const std::string path = write_temporary("report.json", "");
  // The file was made only to get its path. With it removed, whatever is read below must have been
  // written by the child.
  std::remove(path.c_str());
  // Taken before the child starts, since the child inherits these references and reports them
  // together with its own.
  const long before = macsim::outstanding();
  // Resetting the calls drops those made by the parent, so only the two calls below are reported.
  // The reset leaves the outstanding references alone: the one application element that is never
  // released raises the count by one, from 0 to 1 for example.
  EXPECT_EXIT(
      {
        setenv("MACSIM_REPORT", path.c_str(), 1);
        macsim::reset_calls();
        AXIsProcessTrusted();
        AXUIElementRef leaked = AXUIElementCreateApplication(100);
        (void)leaked;
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  std::ifstream in(path);
  // The extra parentheses around the first iterator keep this from being parsed as the declaration
  // of a function.
  std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The whole text is compared, so the order of the keys, the absence of spaces and the final
  // newline are part of what is checked.
  EXPECT_EQ(report,
            "{\"calls\":{\"AXIsProcessTrusted\":1,\"AXUIElementCreateApplication\":1},"
            "\"outstanding\":" +
                std::to_string(before + 1) + "}\n");
  std::remove(path.c_str());
}

// The sample desktop as the README describes it, walked through the platform calls.
class SampleDesktop : public ::testing::Test {
 protected:
  // The baseline is taken after the load, so references the loaded desktop itself may hold are not
  // charged to the test.
  void SetUp() override {
    macsim::load_desktop_or_die(macsim::detail::sample_desktop_json);
    baseline_ = macsim::outstanding();
  }
  // Each reference a test obtains must be released by its end. A fatal check that returns early
  // skips the releases, and can then show up here as a second failure.
  void TearDown() override { EXPECT_EQ(macsim::outstanding(), baseline_); }

  // Reads an attribute as ASCII text for easy comparison. Each UTF-16 unit gives exactly one
  // character, with "?" for those from 0x80 up, so the size of the result is the length in units.
  // A failed copy and a value of another type give the two marker texts instead.
  static std::string text(AXUIElementRef element, const char* name) {
    CFTypeRef value = nullptr;
    if (copy(element, name, &value) != kAXErrorSuccess) {
      return "<none>";
    }
    std::string out;
    if (CFGetTypeID(value) == CFStringGetTypeID()) {
      for (char16_t unit : units(value)) {
        out.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
      }
    } else {
      out = "<not a string>";
    }
    CFRelease(value);
    return out;
  }

  long baseline_ = 0;
};

// Collects the element and everything below it, parents before their children. The caller must
// release each collected element. An element whose children cannot be copied counts as a leaf. The
// walk ends only if the children form a tree, as an element that leads back to itself would
// recurse forever.
void walk(AXUIElementRef element, std::vector<AXUIElementRef>* out) {
  // The extra reference is needed because a child is otherwise held only by the array it came
  // from, which is released before the caller uses the collected elements.
  out->push_back(static_cast<AXUIElementRef>(CFRetain(element)));
  CFTypeRef children = nullptr;
  if (copy(element, "AXChildren", &children) != kAXErrorSuccess) {
    return;
  }
  for (CFIndex i = 0; i < CFArrayGetCount(static_cast<CFArrayRef>(children)); ++i) {
    walk(static_cast<AXUIElementRef>(CFArrayGetValueAtIndex(static_cast<CFArrayRef>(children), i)),
         out);
  }
  CFRelease(children);
}

TEST_F(SampleDesktop, NotesWindowIsComplete) {
  AXUIElementRef app = AXUIElementCreateApplication(4242);
  CFTypeRef windows = nullptr;
  ASSERT_EQ(copy(app, "AXWindows", &windows), kAXErrorSuccess);
  ASSERT_EQ(CFArrayGetCount(static_cast<CFArrayRef>(windows)), 2);
  // Borrowed from the array, so the array has to stay alive until the walk below has used the
  // window.
  auto main_window =
      static_cast<AXUIElementRef>(CFArrayGetValueAtIndex(static_cast<CFArrayRef>(windows), 0));
  std::vector<AXUIElementRef> elements;
  walk(main_window, &elements);
  // The count includes the window itself, which the walk adds first.
  EXPECT_GE(elements.size(), 15u);

  int disabled = 0;
  int without_press = 0;
  for (AXUIElementRef element : elements) {
    CGWindowID window = 0;
    EXPECT_EQ(_AXUIElementGetWindow(element, &window), kAXErrorSuccess);
    EXPECT_EQ(window, 77u);
    pid_t pid = 0;
    EXPECT_EQ(AXUIElementGetPid(element, &pid), kAXErrorSuccess);
    EXPECT_EQ(pid, 4242);
    EXPECT_NE(text(element, "AXRole"), "<none>");
    for (const char* geometry : {"AXPosition", "AXSize", "AXEnabled"}) {
      CFTypeRef value = nullptr;
      EXPECT_EQ(copy(element, geometry, &value), kAXErrorSuccess) << geometry;
      // The check above does not stop the test when it fails, so the value may still be null here
      // and must not be released then.
      if (value != nullptr) {
        // The two CFBoolean values are single shared objects, so comparing pointers is enough.
        if (std::string(geometry) == "AXEnabled" && value == kCFBooleanFalse) {
          ++disabled;
        }
        CFRelease(value);
      }
    }
    // Only buttons are examined for a missing press action; other roles may well have none.
    if (text(element, "AXRole") == "AXButton") {
      CFArrayRef actions = nullptr;
      ASSERT_EQ(AXUIElementCopyActionNames(element, &actions), kAXErrorSuccess);
      bool press = false;
      for (CFIndex i = 0; i < CFArrayGetCount(actions); ++i) {
        press = press || units(CFArrayGetValueAtIndex(actions, i)) == u"AXPress";
      }
      without_press += press ? 0 : 1;
      CFRelease(actions);
    }
  }
  // The sample has to offer at least one disabled element and one button without AXPress, whatever
  // their exact number.
  EXPECT_GE(disabled, 1);
  EXPECT_GE(without_press, 1);
  // Gives back the references that the walk took.
  for (AXUIElementRef element : elements) {
    CFRelease(element);
  }
  CFRelease(windows);
  CFRelease(app);

  AXUIElementRef calculator = AXUIElementCreateApplication(5151);
  ASSERT_EQ(copy(calculator, "AXWindows", &windows), kAXErrorSuccess);
  EXPECT_EQ(CFArrayGetCount(static_cast<CFArrayRef>(windows)), 1);
  CFRelease(windows);
  CFRelease(calculator);
}

// All four references are taken before anything changes, so the later reads show that an element
// already held by a client sees the effects of a press and of a written value.
TEST_F(SampleDesktop, SaveChangesTheStatusAndTheTitleFieldReadsBack) {
  AXUIElementRef save = macsim::copy_element("save-button");
  AXUIElementRef status = macsim::copy_element("status-text");
  AXUIElementRef title = macsim::copy_element("title-field");
  AXUIElementRef body = macsim::copy_element("body-area");
  EXPECT_EQ(text(save, "AXTitle"), "Save");
  EXPECT_EQ(text(status, "AXValue"), "Edited");
  // The string object is a temporary that lives until the end of the full statement, so it
  // outlasts the call that uses it.
  EXPECT_EQ(AXUIElementPerformAction(save, macsim_test::Str("AXPress").get()), kAXErrorSuccess);
  EXPECT_EQ(text(status, "AXValue"), "Saved");

  EXPECT_EQ(AXUIElementSetAttributeValue(title, macsim_test::Str("AXValue").get(),
                                         macsim_test::Str("Shopping").get()),
            kAXErrorSuccess);
  EXPECT_EQ(text(title, "AXValue"), "Shopping");
  // The body has to be longer than 1024 UTF-16 units; text() gives one character per unit, so its
  // size can be compared directly.
  EXPECT_GT(text(body, "AXValue").size(), 1024u);
  for (AXUIElementRef element : {save, status, title, body}) {
    CFRelease(element);
  }
}

}  // namespace
