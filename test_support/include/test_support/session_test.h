// The session's unit tests: their elements, built with the one desktop builder, a fixture that runs
// a Session in-process on the stand-in and checks that every reference has been released, and
// readers for result values.
#ifndef KIV_TEST_SUPPORT_SESSION_TEST_H
#define KIV_TEST_SUPPORT_SESSION_TEST_H

#include <gtest/gtest.h>
#include <macsim/testing.h>

#include <memory>
#include <string>
#include <vector>

#include "ax/cache.h"
#include "mac_native/session.h"
#include "mac_wire/json_value.h"
#include "test_support/desktop.h"
#include "test_support/json_access.h"

namespace kiv::test_support::session_test {

using test_support::Element;
using test_support::kPid;
using test_support::kWindow;
using test_support::point;
using test_support::ref;
using test_support::size;
using test_support::text;

// An enabled element at (10, 20), 100 × 30, in window kWindow of the application that lists it.
inline Element element(const std::string& id, const std::string& role) {
  Element made(id, role);
  made.frame(10, 20, 100, 30).enabled(true);
  return made;
}

inline Element button(const std::string& id, const std::string& title) {
  Element made = element(id, "AXButton");
  made.title(title).actions({"AXPress"});
  return made;
}

// Described as "Field <id>", with a settable AXValue and AXSelectedText.
inline Element text_field(const std::string& id, const std::string& value) {
  Element made = element(id, "AXTextField");
  made.value(value).string_attribute("AXSelectedText", "");
  made.string_attribute("AXDescription", "Field " + id);
  made.settable({"AXValue", "AXSelectedText"});
  return made;
}

// The window "Notes", 800 × 600 at (10, 20).
inline Element window_node(const std::string& id = "win") {
  Element made = element(id, "AXWindow");
  made.title("Notes").attribute("AXSize", size(800, 600));
  return made;
}

// The desktop text of application kPid with `windows`.
inline std::string desktop(const std::vector<Element>& windows, bool trusted = true) {
  Desktop made;
  made.trusted = trusted;
  made.idle_seconds = mac_wire::JsonValue::number(1);
  made.applications.push_back(Application{kPid, windows});
  return made.text();
}

// Member `key` of an object value; a test failure and a null value when it is missing.
inline const mac_wire::JsonValue& at(const mac_wire::JsonValue& object, const std::string& key) {
  static const mac_wire::JsonValue kMissing;
  if (const mac_wire::JsonValue* found = member(object, key)) return *found;
  ADD_FAILURE() << "no member " << key;
  return kMissing;
}

inline std::string string_of(const mac_wire::JsonValue& value) {
  const std::string* text = value.as_string();
  return text ? *text : std::string("<not a string>");
}

// Every test starts from its own desktop and ends with every reference released.
class SessionTest : public ::testing::Test {
 protected:
  void load(const std::vector<Element>& windows, bool trusted = true) {
    macsim::load_desktop_or_die(desktop(windows, trusted));
  }
  mac_native::Session& session() {
    if (!session_) {
      session_ = std::make_unique<mac_native::Session>(kPid, kWindow,
                                                       platform_macos::ax::ElementCache::new_());
    }
    return *session_;
  }
  void TearDown() override {
    session_.reset();
    EXPECT_EQ(macsim::outstanding(), 0);
  }

  // The handle of the node named `name` in a snapshot result.
  std::string handle_of(const mac_wire::JsonValue& snapshot, const std::string& name) const {
    for (const mac_wire::JsonValue& node : *at(snapshot, "nodes").as_array()) {
      const std::string* node_name = string_member(node, "name");
      if (node_name != nullptr && *node_name == name) return string_of(at(node, "handle"));
    }
    ADD_FAILURE() << "no node named " << name;
    return "";
  }

  // A successful snapshot's value (a test failure otherwise).
  mac_wire::JsonValue snapshot_ok() {
    const mac_wire::OperationResult result = session().snapshot();
    const mac_wire::ErrorCode* code = error_of(result);
    EXPECT_EQ(code, nullptr) << mac_wire::error_code_text(*code);
    return code == nullptr ? *value_of(result) : mac_wire::JsonValue();
  }

  std::unique_ptr<mac_native::Session> session_;
};

}  // namespace kiv::test_support::session_test

#endif  // KIV_TEST_SUPPORT_SESSION_TEST_H
