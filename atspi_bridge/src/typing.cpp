#include "typing.h"

#include <chrono>
#include <thread>

#include "accessible.h"
#include "applications.h"
#include "mapping.h"

namespace atspi_bridge {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPollInterval = std::chrono::milliseconds(10);
// X's ControlMask, and the key symbols typed with it and alone.
constexpr std::int32_t kControlMask = 1 << 2;
constexpr std::int32_t kKeySymA = 0x61;
constexpr std::int32_t kKeySymBackSpace = 0xff08;
// How often a character beyond ASCII is typed again when the toolkit showed another one.
constexpr int kRetypes = 3;

// The length in bytes of the UTF-8 character that starts with `lead`.
std::size_t character_length(unsigned char lead) {
  return lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
}

// Asks `done` until it gives success, a failure other than "not yet", or the deadline passes.
template <typename Done>
AXError poll_until(Clock::time_point deadline, Done done) {
  while (true) {
    const AXError code = done();
    if (code != kAXErrorNoValue) return code;
    if (Clock::now() >= deadline) return kAXErrorCannotComplete;
    std::this_thread::sleep_for(kPollInterval);
  }
}

Clock::time_point step_deadline(Clock::time_point total) {
  const Clock::time_point step = Clock::now() + std::chrono::milliseconds(kTypingStepMs);
  return step < total ? step : total;
}

// The object has the focus and its window is the active one.
AXError has_keyboard_focus(const ObjectRef& object) {
  std::uint64_t states = 0;
  if (const AXError code = get_states(object, &states)) return code;
  if (!has_state(states, ATSPI_STATE_FOCUSED)) return kAXErrorNoValue;
  ObjectRef window;
  bool is_itself = false;
  if (const AXError code = top_level_window(object, &window, &is_itself)) return code;
  std::uint64_t window_states = 0;
  if (const AXError code = get_states(window, &window_states)) return code;
  return has_state(window_states, ATSPI_STATE_ACTIVE) ? kAXErrorSuccess : kAXErrorNoValue;
}

AXError text_reads(const ObjectRef& object, const std::string& expected) {
  std::string text;
  if (const AXError code = get_text(object, &text)) return code;
  return text == expected ? kAXErrorSuccess : kAXErrorNoValue;
}

// Control-A, which selects the whole text of a field in every toolkit on Linux. The modifier is
// released whatever the key's answer.
AXError select_all() {
  if (const AXError code = generate_keyboard_event(kControlMask, "", ATSPI_KEY_LOCKMODIFIERS)) {
    return code;
  }
  const AXError pressed = generate_keyboard_event(kKeySymA, "", ATSPI_KEY_SYM);
  const AXError released = generate_keyboard_event(kControlMask, "", ATSPI_KEY_UNLOCKMODIFIERS);
  return pressed != kAXErrorSuccess ? pressed : released;
}

}  // namespace

bool typeable(const std::string& text) {
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return false;
  }
  return true;
}

std::vector<std::string> typing_pieces(const std::string& text) {
  std::vector<std::string> pieces;
  std::string piece;
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = character_length(lead);
    piece.append(text, at, length);
    at += length;
    if (lead >= 0x80) {
      pieces.push_back(piece);
      piece.clear();
    }
  }
  if (!piece.empty()) pieces.push_back(std::move(piece));
  return pieces;
}

std::size_t beyond_ascii_length(const std::string& piece) {
  if (piece.empty() || static_cast<unsigned char>(piece.back()) < 0x80) return 0;
  std::size_t start = piece.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(piece[start]) & 0xc0) == 0x80) --start;
  return piece.size() - start;
}

Shown shown(const std::string& text, const std::string& expected, std::size_t last) {
  if (text == expected) return Shown::as_typed;
  if (last == 0 || last > expected.size()) return Shown::not_yet;
  const std::size_t base = expected.size() - last;
  if (text.size() <= base || text.compare(0, base, expected, 0, base) != 0) return Shown::not_yet;
  const std::size_t rest = text.size() - base;
  return character_length(static_cast<unsigned char>(text[base])) == rest ? Shown::last_mistyped
                                                                          : Shown::not_yet;
}

AXError type_text(const ObjectRef& object, const std::string& text) {
  if (!typeable(text)) return kAXErrorIllegalArgument;
  const Clock::time_point total = Clock::now() + std::chrono::milliseconds(kTypingTotalMs);
  if (const AXError code = grab_focus(object)) return code;
  if (const AXError code =
          poll_until(step_deadline(total), [&object] { return has_keyboard_focus(object); })) {
    return code;
  }

  std::string before;
  if (const AXError code = get_text(object, &before)) return code;
  if (!before.empty()) {
    if (const AXError code = select_all()) return code;
  }
  if (text.empty()) {
    if (before.empty()) return kAXErrorSuccess;
    if (const AXError code = generate_keyboard_event(kKeySymBackSpace, "", ATSPI_KEY_SYM)) {
      return code;
    }
    return poll_until(step_deadline(total), [&object] { return text_reads(object, ""); });
  }
  std::string typed;  // what the text reads so far
  for (const std::string& piece : typing_pieces(text)) {
    const std::string expected = typed + piece;
    const std::size_t last = beyond_ascii_length(piece);
    std::string keys = piece;
    for (int attempt = 0;; ++attempt) {
      if (const AXError code = generate_keyboard_event(0, keys, ATSPI_KEY_STRING)) return code;
      Shown seen = Shown::not_yet;
      if (const AXError code = poll_until(step_deadline(total), [&] {
            std::string now;
            if (const AXError read = get_text(object, &now)) return read;
            seen = shown(now, expected, last);
            return seen == Shown::not_yet ? kAXErrorNoValue : kAXErrorSuccess;
          })) {
        return code;
      }
      if (seen == Shown::as_typed) break;
      if (attempt == kRetypes) return kAXErrorCannotComplete;
      // The toolkit read the key before the key's new mapping: the character is taken back and
      // typed again, on the key that is mapped for it now.
      if (const AXError code = generate_keyboard_event(kKeySymBackSpace, "", ATSPI_KEY_SYM)) {
        return code;
      }
      const std::string without_last = expected.substr(0, expected.size() - last);
      if (const AXError code =
              poll_until(step_deadline(total), [&] { return text_reads(object, without_last); })) {
        return code;
      }
      keys = expected.substr(expected.size() - last);
    }
    typed = expected;
  }
  return kAXErrorSuccess;
}

}  // namespace atspi_bridge
