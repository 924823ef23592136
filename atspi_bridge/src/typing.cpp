#include "typing.h"

#include <chrono>
#include <optional>
#include <thread>

#include "accessible.h"
#include "applications.h"
#include "mapping.h"
#include "x_display.h"

// After the bridge's own headers: Xlib defines names (None, Status, Bool) as macros.
#include <X11/XKBlib.h>

namespace atspi_bridge {

namespace {

using Clock = std::chrono::steady_clock;

// Chromium shows a key in its text 10 to 35 ms after it is sent, so a wait asks a few times.
constexpr auto kPollInterval = std::chrono::milliseconds(2);
// How long after a key shows the focus is asked again: Chromium reports a focus that its page
// moves in answer to a key after the key's text (0.1 to 6.3 ms in 120 tries, 3 of them over 5).
constexpr auto kSettle = std::chrono::milliseconds(8);
// How often a selection that does not show is asked for again: one Chromium, after some minutes
// of running, reported each selection only once another request came.
constexpr auto kReselectInterval = std::chrono::milliseconds(250);
constexpr std::int32_t kKeySymBackSpace = 0xff08;
// How often a character is typed again when the toolkit showed another one, or none.
constexpr int kRetypes = 3;
// How long a key may show nothing before it counts as dropped and is typed again: a loaded
// Chromium now and then drops a key typed for a character beyond ASCII, while one it takes shows
// within 10 to 35 ms.
constexpr auto kDroppedAfter = std::chrono::milliseconds(400);
// How long a text that came out right only on a key typed again is watched for the first key
// showing late after all.
constexpr auto kLateKey = std::chrono::milliseconds(400);
// The X modifiers that make a key other than its character: Shift, Caps Lock, Control, Alt
// (Mod1), Mod3, Super (Mod4), AltGr (Mod5). Num Lock (Mod2) changes only the keypad's keys.
constexpr unsigned kKeyChangingModifiers =
    ShiftMask | LockMask | ControlMask | Mod1Mask | Mod3Mask | Mod4Mask | Mod5Mask;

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

// The object has the focus and its window is the active one; kAXErrorNoValue when not.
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

// No modifier that changes a key is held, latched or locked on the X server: a Control that the
// user holds, or that another client left locked, makes the keys shortcuts (Control-W closes
// Chromium's tab). kAXErrorCannotComplete when one is, or the X server does not answer.
AXError keyboard_unmodified() {
  const std::optional<unsigned> modifiers =
      read_display<unsigned>([](Display* display) -> std::optional<unsigned> {
        XkbStateRec state{};
        if (XkbGetState(display, XkbUseCoreKbd, &state) != Success) return std::nullopt;
        return static_cast<unsigned>(state.mods);  // base, latched and locked
      });
  return modifiers && (*modifiers & kKeyChangingModifiers) == 0 ? kAXErrorSuccess
                                                                : kAXErrorCannotComplete;
}

// The object's whole text of `count` characters is selected; kAXErrorNoValue when not.
AXError whole_text_selected(const ObjectRef& object, std::int32_t count) {
  TextSelection selection;
  if (const AXError code = get_text_selection(object, &selection)) return code;
  return selects_whole(selection, count) ? kAXErrorSuccess : kAXErrorNoValue;
}

AXError text_reads(const ObjectRef& object, const std::string& expected) {
  std::string text;
  if (const AXError code = get_text(object, &text)) return code;
  return text == expected ? kAXErrorSuccess : kAXErrorNoValue;
}

// Selects the whole old text (`count` characters) through the Text interface, so that the first
// key replaces it, and waits until it reads so; the selection is asked for again while it does
// not show.
AXError select_whole_text(const ObjectRef& object, std::int32_t count, Clock::time_point deadline) {
  bool asked = false;
  Clock::time_point asked_at{};
  return poll_until(deadline, [&]() -> AXError {
    TextSelection selection;
    if (const AXError code = get_text_selection(object, &selection)) return code;
    if (selects_whole(selection, count)) return kAXErrorSuccess;
    if (!asked || Clock::now() - asked_at >= kReselectInterval) {
      if (const AXError code = select_text(object, selection.selections > 0, 0, count)) {
        return code;
      }
      asked = true;
      asked_at = Clock::now();
    }
    return kAXErrorNoValue;
  });
}

// One key, sent only after the check just before it: no modifier changes it, the object still
// has the focus and its window is still the active one, and, for the key that replaces the old
// text (`selected` characters, 0 for none), all of it is still selected. The focus is asked last,
// nearest the key.
AXError send_key(const ObjectRef& object, std::int32_t selected, Clock::time_point total,
                 std::int32_t keysym, const std::string& character) {
  std::this_thread::sleep_for(kSettle);
  if (Clock::now() >= total) return kAXErrorCannotComplete;
  if (const AXError code = keyboard_unmodified()) return code;
  if (selected > 0) {
    const AXError code = whole_text_selected(object, selected);
    if (code != kAXErrorSuccess) return code == kAXErrorNoValue ? kAXErrorCannotComplete : code;
  }
  const AXError focus = has_keyboard_focus(object);
  if (focus != kAXErrorSuccess) return focus == kAXErrorNoValue ? kAXErrorCannotComplete : focus;
  return character.empty() ? generate_keyboard_event(keysym, "", ATSPI_KEY_SYM)
                           : generate_keyboard_event(0, character, ATSPI_KEY_STRING);
}

}  // namespace

bool typeable(const std::string& text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    const unsigned char byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x20 || byte == 0x7f) return false;
    // U+0080 to U+009F: 0xc2 0x80 to 0xc2 0x9f.
    if (byte == 0xc2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) <= 0x9f) {
      return false;
    }
  }
  return true;
}

std::vector<std::string> typed_characters(const std::string& text) {
  std::vector<std::string> characters;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = character_length(static_cast<unsigned char>(text[at]));
    characters.push_back(text.substr(at, length));
    at += length;
  }
  return characters;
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

bool selects_whole(const TextSelection& selection, std::int32_t count) {
  return selection.selections == 1 && selection.start == 0 && selection.caret == count;
}

AXError type_text(const ObjectRef& object, const std::string& text) {
  if (!typeable(text)) return kAXErrorIllegalArgument;
  const Clock::time_point total = Clock::now() + std::chrono::milliseconds(kTypingTotalMs);
  if (const AXError code = grab_focus(object)) return code;
  if (const AXError code =
          poll_until(step_deadline(total), [&object] { return has_keyboard_focus(object); })) {
    return code;
  }

  std::int32_t old_count = 0;
  if (const AXError code = get_character_count(object, &old_count)) return code;
  if (old_count < 0) old_count = 0;
  if (old_count > 0) {
    if (const AXError code = select_whole_text(object, old_count, step_deadline(total))) {
      return code;
    }
  }
  if (text.empty()) {
    if (old_count == 0) return kAXErrorSuccess;
    if (const AXError code = send_key(object, old_count, total, kKeySymBackSpace, "")) {
      return code;
    }
    return poll_until(step_deadline(total), [&object] { return text_reads(object, ""); });
  }

  std::int32_t selected = old_count;  // what the next key replaces
  std::string typed;                  // what the text reads so far
  for (const std::string& character : typed_characters(text)) {
    const std::string expected = typed + character;
    const std::size_t last = character.size() > 1 ? character.size() : 0;
    for (int attempt = 0;; ++attempt) {
      if (const AXError code = send_key(object, selected, total, 0, character)) return code;
      // Only the first key replaces a selection: one dropped there is not typed again (the text
      // still reads the old one, not what was typed so far).
      const bool replaces = selected > 0;
      selected = 0;
      const Clock::time_point sent = Clock::now();
      Shown seen = Shown::not_yet;
      bool dropped = false;
      if (const AXError code = poll_until(step_deadline(total), [&] {
            std::string now;
            if (const AXError read = get_text(object, &now)) return read;
            seen = shown(now, expected, last);
            if (seen != Shown::not_yet) return kAXErrorSuccess;
            dropped = !replaces && now == typed && Clock::now() - sent >= kDroppedAfter;
            return dropped ? kAXErrorSuccess : kAXErrorNoValue;
          })) {
        return code;
      }
      if (seen == Shown::as_typed) {
        if (attempt > 0) {
          std::this_thread::sleep_for(kLateKey);
          const AXError code = text_reads(object, expected);
          if (code != kAXErrorSuccess) {
            return code == kAXErrorNoValue ? kAXErrorCannotComplete : code;
          }
        }
        break;
      }
      if (attempt == kRetypes) return kAXErrorCannotComplete;
      if (dropped) continue;  // nothing showed: nothing to take back
      // The toolkit read the key before the key's new mapping: the character is taken back and
      // typed again, on the key that is mapped for it now.
      if (const AXError code = send_key(object, 0, total, kKeySymBackSpace, "")) return code;
      if (const AXError code =
              poll_until(step_deadline(total), [&] { return text_reads(object, typed); })) {
        return code;
      }
    }
    typed = expected;
  }
  return kAXErrorSuccess;
}

}  // namespace atspi_bridge
