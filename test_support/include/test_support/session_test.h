// The session's unit tests: a fixture that runs a Session in-process on the stand-in, over a
// desktop made with the desktop builder (desktop.h), and checks that every reference has been
// released; and readers for its results.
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

using test_support::button;
using test_support::element;
using test_support::Element;
using test_support::kPid;
using test_support::kWindow;
using test_support::point;
using test_support::ref;
using test_support::size;
using test_support::text;
using test_support::text_field;
using test_support::window_element;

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
      session_ = std::make_unique<mac_native::Session>(
          kPid, kWindow, platform_macos::ax::ElementCache::new_(), read_path_);
    }
    return *session_;
  }
  // Drops the session, releasing what it holds; the next session() is a new one.
  void new_session() { session_ = nullptr; }
  void TearDown() override {
    new_session();
    EXPECT_EQ(macsim::outstanding(), 0);
  }

  // The handle of the node of a snapshot result whose name, or failing that value, is `text`.
  static std::string handle_of(const mac_wire::JsonValue& snapshot, const std::string& text) {
    if (const mac_wire::JsonValue* node = node_named(snapshot, text)) {
      return string_of(at(*node, "handle"));
    }
    ADD_FAILURE() << "no node named " << text;
    return "";
  }

  // A successful snapshot's value (a test failure otherwise).
  mac_wire::JsonValue snapshot_ok() {
    const mac_wire::OperationResult result = session().snapshot();
    const mac_wire::ErrorCode* code = error_of(result);
    EXPECT_EQ(code, nullptr) << mac_wire::error_code_text(*code);
    return code == nullptr ? *value_of(result) : mac_wire::JsonValue();
  }

  // The session's read path; set before the first session() for the other one.
  platform_macos::ax::ReadPath read_path_ = platform_macos::ax::ReadPath::kBatched;

 private:
  std::unique_ptr<mac_native::Session> session_;
};

}  // namespace kiv::test_support::session_test

#endif  // KIV_TEST_SUPPORT_SESSION_TEST_H
