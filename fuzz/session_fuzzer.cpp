// The serve loop and the session over the stand-in, against a random desktop that changes between
// requests. The input's first eight bytes choose the desktop and the read path (a window of up to
// 24 elements: buttons whose presses set, vanish, append and withdraw or give back trust, fields,
// texts, groups, cycles, failing calls, late-failing presses); the rest is lines. A line that
// begins with
// "!" changes the desktop before the next request: an element vanishes or appears, a value or the
// bounds change, trust is withdrawn or given back. Every other line is a request, in which "$"
// and a digit stand for one of the handles that the answers so far have given.
//
// After every request: the answer is exactly one line, a response with the line's request id and
// a result or an error code of the right shape, or, for a line that does not decode or whose id is
// invalid, no answer and the end of the conversation. At the end, with the session dropped, no
// reference is outstanding in the stand-in.
#include <macsim/testing.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ax/cache.h"
#include "mac_native/session.h"
#include "mac_wire/json_reader.h"
#include "mac_wire/request_decoder.h"
#include "mac_wire/request_id.h"
#include "mac_wire/serve.h"
#include "test_support/desktop.h"
#include "test_support/json_access.h"
#include "test_support/memory_streams.h"

namespace {

using kiv::mac_wire::JsonValue;
using kiv::test_support::Element;

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "session_fuzzer: %s\n", what);
  std::abort();
}

class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  std::uint32_t next(std::uint32_t bound) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return bound == 0 ? 0 : static_cast<std::uint32_t>(state_ % bound);
  }
  bool chance(std::uint32_t percent) { return next(100) < percent; }

 private:
  std::uint64_t state_;
};

constexpr std::int32_t kCannotComplete = -25204;
const char* const kTexts[] = {
    "", "  ", "OK", "Save", "Quarterly report \xE2\x80\x94 draft", "\t\"x\"\\", "\xF0\x9F\x98\x80"};

std::string element_id(std::size_t i) { return "e" + std::to_string(i); }

// A random desktop: its text and the ids it has.
struct MadeDesktop {
  std::string text;
  std::vector<std::string> ids;
};

class DesktopMaker {
 public:
  explicit DesktopMaker(Random& random) : random_(random) {}

  MadeDesktop make() {
    const std::size_t count = 1 + random_.next(24);
    parents_.assign(count, 0);
    for (std::size_t i = 1; i < count; ++i)
      parents_[i] = random_.next(static_cast<std::uint32_t>(i));
    for (std::size_t i = 0; i < count; ++i) ids_.push_back(element_id(i));
    Element window = build(0);
    kiv::test_support::Desktop desktop = kiv::test_support::Desktop::with_window(window);
    if (random_.chance(10)) desktop.trusted = false;
    return MadeDesktop{desktop.text(), ids_};
  }

 private:
  JsonValue random_text() {
    return JsonValue::string(kTexts[random_.next(sizeof kTexts / sizeof kTexts[0])]);
  }

  std::string some_id() {
    return element_id(random_.next(static_cast<std::uint32_t>(parents_.size())));
  }

  JsonValue effect() {
    switch (random_.next(5)) {
      case 0:
        return kiv::test_support::set_attribute_effect(
            some_id(), random_.chance(50) ? "AXValue" : "AXTitle", random_text());
      case 1:
        return kiv::test_support::vanish_effect(some_id());
      case 2: {
        const std::string id = "a" + std::to_string(appended_++);
        ids_.push_back(id);
        return kiv::test_support::append_child_effect(
            some_id(), kiv::test_support::button(id, "New", 10, 10).json());
      }
      default:
        return kiv::test_support::trusted_effect(random_.chance(50));
    }
  }

  Element build(std::size_t i) {
    const double x = random_.next(400);
    const double y = random_.next(300);
    Element element = i == 0 ? kiv::test_support::window_element("e0", "Window") : [&] {
      switch (random_.next(4)) {
        case 0:
          return kiv::test_support::button(element_id(i), "Button " + std::to_string(i), x, y);
        case 1:
          return kiv::test_support::text_field(element_id(i), "value", x, y);
        case 2:
          return kiv::test_support::static_text(element_id(i), "text", x, y);
        default:
          return kiv::test_support::group(element_id(i), x, y);
      }
    }();
    if (i != 0 && random_.chance(30)) element.on_press(effect());
    if (random_.chance(10)) element.press_result(kCannotComplete);
    if (random_.chance(5)) element.error("*", kCannotComplete);
    if (random_.chance(5)) element.error("AXTitle", kCannotComplete);
    if (random_.chance(5)) element.on_copy("AXChildren", effect());
    if (random_.chance(10))
      element.window(random_.chance(50) ? std::optional<std::uint32_t>() : 78u);
    for (std::size_t j = i + 1; j < parents_.size(); ++j) {
      if (parents_[j] == i) element.child(build(j));
    }
    if (random_.chance(5))
      element.child_ref(element_id(random_.next(static_cast<std::uint32_t>(i + 1))));
    return element;
  }

  Random& random_;
  std::vector<std::size_t> parents_;
  std::vector<std::string> ids_;
  std::size_t appended_ = 0;
};

// One change of the desktop, from the bytes after "!".
void change_desktop(std::string_view bytes, std::vector<std::string>& ids, std::size_t& made) {
  auto byte = [&](std::size_t i) {
    return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u;
  };
  const std::string& target = ids[byte(1) % ids.size()];
  const double number = static_cast<double>(byte(2)) - 64.0;
  switch (byte(0) % 8) {
    case 0:
      macsim::vanish(target);
      break;
    case 1: {
      const std::string id = "x" + std::to_string(made++);
      if (macsim::append_child(
              target, kiv::test_support::button(id, "Appeared", number, number).json_text())) {
        ids.push_back(id);
      }
      break;
    }
    case 2:
      macsim::set_attribute(target, "AXTitle",
                            kiv::test_support::json_text(JsonValue::string(kTexts[byte(2) % 7])));
      break;
    case 3:
      macsim::set_attribute(target, "AXValue",
                            kiv::test_support::json_text(JsonValue::string(kTexts[byte(2) % 7])));
      break;
    case 4:
      macsim::set_attribute(
          target, "AXPosition",
          kiv::test_support::json_text(kiv::test_support::point(number, number * 3)));
      break;
    case 5:
      macsim::set_attribute(target, "AXSize",
                            kiv::test_support::json_text(kiv::test_support::size(
                                number, byte(3) == 0 ? std::nan("") : 20.0)));
      break;
    case 6:
      macsim::set_attribute(target, "AXEnabled", byte(2) % 2 ? "true" : "false");
      break;
    default:
      macsim::set_trusted(byte(2) % 2 == 0);
      break;
  }
}

// "$" and a digit become one of the handles answered so far (modulo their number).
std::string with_handles(std::string_view line, const std::vector<std::string>& handles) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '$' && i + 1 < line.size() && line[i + 1] >= '0' && line[i + 1] <= '9' &&
        !handles.empty()) {
      out += handles[static_cast<std::size_t>(line[i + 1] - '0') % handles.size()];
      ++i;
    } else {
      out += line[i];
    }
  }
  return out;
}

// A snapshot or inspect result: element objects of ten keys, unique handles, children among the
// nodes, at most 512 of them. Handles not seen before are added to `known`.
void check_result(const JsonValue& result, std::vector<std::string>& known) {
  const kiv::mac_wire::JsonObject* members = result.as_object();
  if (members == nullptr) fault("a result that is no object");
  std::vector<const JsonValue*> nodes;
  if (const kiv::mac_wire::JsonArray* listed = kiv::test_support::array_member(result, "nodes")) {
    if (listed->size() > 512) fault("more than 512 nodes");
    for (const JsonValue& node : *listed) nodes.push_back(&node);
  } else if (const JsonValue* node = kiv::test_support::member(result, "node")) {
    nodes.push_back(node);
  }
  std::set<std::string> handles;
  for (const JsonValue* node : nodes) {
    if (node->as_object() == nullptr || node->as_object()->size() != 10)
      fault("an element object without its ten keys");
    const std::string* handle = kiv::test_support::string_member(*node, "handle");
    if (handle == nullptr || handle->size() != 36 || !handles.insert(*handle).second)
      fault("a bad or repeated handle");
    if (std::find(known.begin(), known.end(), *handle) == known.end()) known.push_back(*handle);
  }
  if (kiv::test_support::member(result, "nodes") == nullptr) return;
  for (const JsonValue* node : nodes) {
    const kiv::mac_wire::JsonArray* children = kiv::test_support::array_member(*node, "children");
    if (children == nullptr) fault("no children array");
    for (const JsonValue& child : *children) {
      if (child.as_string() == nullptr || handles.count(*child.as_string()) == 0)
        fault("a child not in the snapshot");
    }
  }
}

// Serves the input's request lines one by one, changing the desktop between them, and checks the
// answer to each line when the loop comes back for the next.
class FuzzInput final : public kiv::mac_wire::ByteReader {
 public:
  FuzzInput(std::string_view lines, const kiv::test_support::RecordingWriter& output,
            std::vector<std::string> ids)
      : lines_(lines), output_(output), ids_(std::move(ids)) {}

  kiv::mac_wire::ReadStatus read_until(char, std::size_t, std::string& out) override {
    if (!pending_.empty() && closing_) fault("the loop went on after a close");
    check_answer(true);
    while (position_ < lines_.size()) {
      std::size_t end = lines_.find('\n', position_);
      if (end == std::string_view::npos) end = lines_.size();
      const std::string_view line = lines_.substr(position_, end - position_);
      position_ = end + 1;
      if (!line.empty() && line[0] == '!') {
        change_desktop(line.substr(1), ids_, made_);
        continue;
      }
      // Whole lines only, and none too long: framing has tests and a fuzz target of its own.
      pending_ = with_handles(line, handles_).substr(0, kiv::mac_wire::kMaxLineBytes - 1) + "\n";
      const kiv::mac_wire::DecodeResult decoded = kiv::mac_wire::decode_request(pending_);
      expected_id_.clear();
      answerable_ = decoded.request &&
                    kiv::mac_wire::is_valid_request_id(kiv::mac_wire::request_id(*decoded.request));
      if (answerable_) expected_id_ = kiv::mac_wire::request_id(*decoded.request);
      closing_ = answerable_ && std::get_if<kiv::mac_wire::Close>(&*decoded.request) != nullptr;
      seen_ = output_.text().size();
      out += pending_;
      ++requests_;
      return kiv::mac_wire::ReadStatus::kOk;
    }
    pending_.clear();
    return kiv::mac_wire::ReadStatus::kOk;  // the end of the input
  }

  // After serve() has returned: the loop stops only after a close or a line it must refuse.
  void finish() {
    if (pending_.empty()) return;
    if (answerable_ && !closing_) fault("the loop stopped after a line it had to answer");
    check_answer(closing_);
  }

 private:
  // `loop_went_on`: the loop asked for another line (or the last one was a close).
  void check_answer(bool loop_went_on) {
    if (pending_.empty()) return;
    const std::string_view written = std::string_view(output_.text()).substr(seen_);
    if (!answerable_) {
      if (!written.empty() || loop_went_on)
        fault("a refused line was answered, or the loop went on after it");
      return;
    }
    if (written.empty() || written.back() != '\n' || written.find('\n') != written.size() - 1) {
      fault("an answerable line did not get exactly one line");
    }
    const kiv::mac_wire::JsonReadResult read =
        kiv::mac_wire::read_json(written.substr(0, written.size() - 1));
    if (!read.value) fault("an answer that is not JSON");
    const std::string* id = kiv::test_support::string_member(*read.value, "request");
    if (id == nullptr || *id != expected_id_) fault("an answer with another request id");
    const JsonValue* ok = kiv::test_support::member(*read.value, "ok");
    if (ok == nullptr || ok->as_bool() == nullptr) fault("an answer without ok");
    if (*ok->as_bool()) {
      const JsonValue* result = kiv::test_support::member(*read.value, "result");
      if (result == nullptr || read.value->as_object()->size() != 3)
        fault("a success without its result");
      check_result(*result, handles_);
    } else {
      const std::string* code = kiv::test_support::string_member(*read.value, "code");
      if (code == nullptr || code->rfind("computer_", 0) != 0) fault("an error without its code");
    }
    pending_.clear();
  }

  std::string_view lines_;
  std::size_t position_ = 0;
  const kiv::test_support::RecordingWriter& output_;
  std::vector<std::string> handles_;  // every handle answered so far, in order
  std::vector<std::string> ids_;
  std::size_t made_ = 0;
  std::string pending_;  // the line served last, until its answer is checked
  bool answerable_ = false;
  bool closing_ = false;
  std::string expected_id_;
  std::size_t seen_ = 0;
  std::size_t requests_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint64_t seed = 0;
  for (std::size_t i = 0; i < 8 && i < size; ++i) seed = seed << 8 | data[i];
  const std::string_view lines =
      size > 8 ? std::string_view(reinterpret_cast<const char*>(data) + 8, size - 8)
               : std::string_view();
  Random random(seed);
  const MadeDesktop desktop = DesktopMaker(random).make();
  std::string error;
  if (!macsim::load_desktop(desktop.text, &error)) {
    std::fprintf(stderr, "session_fuzzer: a made desktop does not fit: %s\n", error.c_str());
    std::abort();
  }
  const long before = macsim::outstanding();
  {
    // The seed's lowest bit chooses the read path, so that both meet the same desktops.
    kiv::mac_native::Session session(kiv::test_support::kPid, kiv::test_support::kWindow,
                                     platform_macos::ax::ElementCache::new_(),
                                     (seed & 1) != 0 ? platform_macos::ax::ReadPath::kBatched
                                                     : platform_macos::ax::ReadPath::kSingle);
    kiv::test_support::RecordingWriter output;
    FuzzInput input(lines, output, desktop.ids);
    kiv::mac_wire::serve(session, input, output);
    input.finish();
  }
  if (macsim::outstanding() != before) fault("references outstanding after the session ended");
  return 0;
}
