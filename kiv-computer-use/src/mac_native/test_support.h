// Shared pieces of the session's tests: a builder for macsim desktops, a fixture that checks that
// every reference has been released, and readers for result values.
#ifndef KIV_MAC_NATIVE_TEST_SUPPORT_H
#define KIV_MAC_NATIVE_TEST_SUPPORT_H

#include <gtest/gtest.h>
#include <macsim/testing.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ax/cache.h"
#include "mac_native/session.h"
#include "mac_wire/json_value.h"

namespace kiv::mac_native::test {

inline constexpr std::int32_t kPid = 4242;
inline constexpr std::uint32_t kWindow = 77;

// A JSON string literal for `text` (UTF-8 passes through).
inline std::string quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[(c >> 4) & 0xF];
      out += kHex[c & 0xF];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// One element of the desktop file. By default it belongs to window 77 of the application that
// lists it, is enabled and has the rectangle (10, 20, 100, 30).
struct Node {
  std::string id;
  std::map<std::string, std::string> attributes;  // name → VALUE as JSON text
  std::optional<long long> window = kWindow;
  std::optional<long long> pid;
  std::vector<std::string> actions;
  std::vector<std::string> settable;
  std::map<std::string, long> errors;
  std::optional<std::vector<std::string>> children;  // ELEMENT or {"ref":..} texts

  Node& set(const std::string& name, const std::string& value_json) {
    attributes[name] = value_json;
    return *this;
  }
  Node& text(const std::string& name, const std::string& value) { return set(name, quote(value)); }
  Node& without(const std::string& name) {
    attributes.erase(name);
    return *this;
  }
  Node& child(const Node& node) { return child_json(node.json()); }
  Node& child_ref(const std::string& target) { return child_json("{\"ref\":" + quote(target) + "}"); }
  Node& child_json(const std::string& json) {
    if (!children) children.emplace();
    children->push_back(json);
    return *this;
  }

  std::string json() const {
    std::string out = "{\"id\":" + quote(id);
    if (window) out += ",\"window\":" + std::to_string(*window);
    if (pid) out += ",\"pid\":" + std::to_string(*pid);
    out += ",\"attributes\":{";
    bool first = true;
    for (const auto& [name, value] : attributes) {
      out += (first ? "" : ",") + quote(name) + ":" + value;
      first = false;
    }
    out += "}";
    const auto list = [&](const char* key, const std::vector<std::string>& items, bool raw) {
      out += std::string(",\"") + key + "\":[";
      for (std::size_t i = 0; i < items.size(); ++i) {
        out += (i ? "," : "") + (raw ? items[i] : quote(items[i]));
      }
      out += "]";
    };
    list("actions", actions, false);
    list("settable", settable, false);
    if (!errors.empty()) {
      out += ",\"errors\":{";
      bool first_error = true;
      for (const auto& [key, code] : errors) {
        out += (first_error ? "" : ",") + quote(key) + ":" + std::to_string(code);
        first_error = false;
      }
      out += "}";
    }
    if (children) list("children", *children, true);
    return out + "}";
  }
};

inline Node element(const std::string& id, const std::string& role) {
  Node node;
  node.id = id;
  node.text("AXRole", role);
  node.set("AXPosition", "{\"point\":[10,20]}");
  node.set("AXSize", "{\"size\":[100,30]}");
  node.set("AXEnabled", "true");
  return node;
}

inline Node button(const std::string& id, const std::string& title) {
  Node node = element(id, "AXButton").text("AXTitle", title);
  node.actions = {"AXPress"};
  return node;
}

inline Node text_field(const std::string& id, const std::string& value) {
  Node node = element(id, "AXTextField").text("AXValue", value).text("AXSelectedText", "");
  node.text("AXDescription", "Field " + id);
  node.settable = {"AXValue", "AXSelectedText"};
  return node;
}

inline Node window_node(const std::string& id = "win") {
  return element(id, "AXWindow").text("AXTitle", "Notes").set("AXSize", "{\"size\":[800,600]}");
}

inline std::string desktop(const std::vector<Node>& windows, bool trusted = true) {
  std::string out = std::string("{\"trusted\":") + (trusted ? "true" : "false") +
                    ",\"idle_seconds\":1,\"applications\":[{\"pid\":" + std::to_string(kPid) +
                    ",\"windows\":[";
  for (std::size_t i = 0; i < windows.size(); ++i) out += (i ? "," : "") + windows[i].json();
  return out + "]}]}";
}

// Member `key` of an object value; a test failure and a null value when it is missing.
inline const mac_wire::JsonValue& at(const mac_wire::JsonValue& object, const std::string& key) {
  static const mac_wire::JsonValue kMissing;
  if (const mac_wire::JsonObject* members = object.as_object()) {
    for (const auto& [name, value] : *members) {
      if (name == key) return value;
    }
  }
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
  void load(const std::vector<Node>& windows, bool trusted = true) {
    macsim::load_desktop_or_die(desktop(windows, trusted));
  }
  Session& session() {
    if (!session_) {
      session_ = std::make_unique<Session>(kPid, kWindow, platform_macos::ax::ElementCache::new_());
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
      const mac_wire::JsonValue& node_name = at(node, "name");
      if (node_name.as_string() && *node_name.as_string() == name) {
        return string_of(at(node, "handle"));
      }
    }
    ADD_FAILURE() << "no node named " << name;
    return "";
  }

  // A successful snapshot's value (a test failure otherwise).
  mac_wire::JsonValue snapshot_ok() {
    mac_wire::OperationResult result = session().snapshot();
    EXPECT_FALSE(result.is_error()) << mac_wire::error_code_text(result.error_code());
    return result.take_result();
  }

  std::unique_ptr<Session> session_;
};

}  // namespace kiv::mac_native::test

#endif  // KIV_MAC_NATIVE_TEST_SUPPORT_H
