// The bridge's mapping as pure functions: window numbers, roles, the actions that press, states
// and extents as the toolkits report them, values, the keys a text is typed on and the selection it
// replaces, and D-Bus errors as the platform's codes.
#include <gtest/gtest.h>

#include <atspi/atspi-constants.h>
#include <dbus/dbus.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dbus_link.h"
#include "mapping.h"
#include "roles.h"
#include "typing.h"
#include "window_number.h"

namespace {

using atspi_bridge::window_number;

// The number is read back only from a plain decimal tail in the range of a nonzero 32-bit value:
// 4294967295 is 2^32 - 1 and is kept, while 4294967296 would wrap to 0 in 32 bits and is hashed
// instead. Zero is no valid result on either route, so the path ending in /0 is hashed too.
TEST(WindowNumber, APlainNumberedPathGivesItsNumberAnyOtherPathAHash) {
  EXPECT_EQ(window_number("/org/a11y/atspi/accessible/39"), 39u);
  EXPECT_EQ(window_number("/org/a11y/atspi/accessible/1"), 1u);
  EXPECT_EQ(window_number("/org/a11y/atspi/accessible/4294967295"), 4294967295u);
  // Not a plain number from 1 to 4294967295: hashed, the same every time, never 0.
  for (const char* path :
       {"/org/a11y/atspi/accessible/0", "/org/a11y/atspi/accessible/007",
        "/org/a11y/atspi/accessible/4294967296", "/org/a11y/atspi/accessible/12a",
        "/org/a11y/atspi/accessible/", "/com/example/window/main", ""}) {
    SCOPED_TRACE(path);
    EXPECT_NE(window_number(path), 0u);
    // Two calls with one path must agree, so the hash may depend on nothing but the text of the
    // path.
    EXPECT_EQ(window_number(path), window_number(path));
  }
  EXPECT_NE(window_number("/com/example/window/main"), window_number("/com/example/window/other"));
  // A leading zero makes the tail not plain. Read as a number, /007 would share 7 with the path
  // ending in /7, and two objects would have one window number.
  EXPECT_NE(window_number("/org/a11y/atspi/accessible/007"), 7u);
}

// A role without a mapping of its own gets "AX" and its AT-SPI name with the words capitalised and
// joined: "table column header" becomes AXTableColumnHeader. Several roles may share one AX role,
// as the frame, dialog and alert do, so the mapping can't be turned round.
TEST(Roles, MappedRolesUnmappedOnesKeepAStableName) {
  const struct {
    AtspiRole role;
    const char* ax;
  } cases[] = {
      {ATSPI_ROLE_PUSH_BUTTON, "AXButton"},
      {ATSPI_ROLE_LABEL, "AXStaticText"},
      {ATSPI_ROLE_TEXT, "AXTextField"},
      {ATSPI_ROLE_ENTRY, "AXTextField"},
      {ATSPI_ROLE_CHECK_BOX, "AXCheckBox"},
      {ATSPI_ROLE_FRAME, "AXWindow"},
      {ATSPI_ROLE_DIALOG, "AXWindow"},
      {ATSPI_ROLE_ALERT, "AXWindow"},
      {ATSPI_ROLE_TABLE_CELL, "AXCell"},
      {ATSPI_ROLE_APPLICATION, "AXApplication"},
      {ATSPI_ROLE_DRAWING_AREA, "AXDrawingArea"},
      {ATSPI_ROLE_TABLE_COLUMN_HEADER, "AXTableColumnHeader"},
      {ATSPI_ROLE_SEPARATOR, "AXSeparator"},
  };
  for (const auto& entry : cases) {
    EXPECT_EQ(atspi_bridge::ax_role(entry.role), std::optional<std::string>(entry.ax)) << entry.ax;
  }
  // The invalid role does have a name, "invalid", but must not come out as AXInvalid: no value
  // tells the caller that there is no object to describe.
  EXPECT_EQ(atspi_bridge::ax_role(ATSPI_ROLE_INVALID), std::nullopt);  // an object that has gone
  // A number past the header's roles has no name to build on. It still belongs to an existing
  // object, so it gives AXUnknown and not an empty result.
  EXPECT_EQ(atspi_bridge::ax_role(ATSPI_ROLE_LAST_DEFINED + 7),
            std::optional<std::string>("AXUnknown"));
}

// The lister prints these, and the unmapped roles' AX names are made of them.
TEST(Roles, AtspiNamesForEveryRoleOfTheHeader) {
  // The bound comes from the header the test is built with, so a role added there without a name
  // here fails. The loop proves only that names exist; the spot checks after it would show names
  // that slipped to a neighbouring role.
  for (std::uint32_t role = 0; role < ATSPI_ROLE_LAST_DEFINED; ++role) {
    ASSERT_NE(atspi_bridge::role_name(role), nullptr) << role;
  }
  EXPECT_STREQ(atspi_bridge::role_name(ATSPI_ROLE_INVALID), "invalid");
  EXPECT_STREQ(atspi_bridge::role_name(ATSPI_ROLE_FRAME), "frame");
  EXPECT_STREQ(atspi_bridge::role_name(ATSPI_ROLE_PUSH_BUTTON), "push button");
  EXPECT_STREQ(atspi_bridge::role_name(ATSPI_ROLE_TABLE_COLUMN_HEADER), "table column header");
  EXPECT_STREQ(atspi_bridge::role_name(ATSPI_ROLE_PUSH_BUTTON_MENU), "push button menu");
  EXPECT_EQ(atspi_bridge::role_name(ATSPI_ROLE_LAST_DEFINED), nullptr);
}

TEST(Roles, TheActionsThatPressOnMacOSPressInAnyCase) {
  // Letter case is ignored, but the whole name has to match.
  for (const char* name : {"click", "press", "activate", "jump", "Press", "ACTIVATE", "check",
                           "uncheck", "open", "select", "Toggle"}) {
    EXPECT_TRUE(atspi_bridge::is_press_action(name)) << name;
  }
  // "clicked" and "clic" rule out matching by prefix in either direction, and "press " shows that
  // spaces are not trimmed. A translated name such as "Klicken" is not recognised either.
  for (const char* name : {"clicked", "clic", "", "expand or contract", "press ", "doDefault",
                           "showContextMenu", "Klicken"}) {
    EXPECT_FALSE(atspi_bridge::is_press_action(name)) << name;
  }
}

std::uint64_t states_of(std::initializer_list<AtspiStateType> states) {
  std::uint64_t mask = 0;
  // Each state's enum value is its bit number. The 1 is widened before the shift because some
  // states, READ_ONLY among them, lie beyond bit 31, where shifting a plain int would be
  // undefined.
  for (AtspiStateType state : states) mask |= std::uint64_t{1} << state;
  return mask;
}

// SENSITIVE alone decides. GTK 4 reports it without ENABLED, so asking for both would show its
// working widgets as disabled, and ENABLED by itself is not enough.
TEST(States, EnabledIsSensitiveAsEveryToolkitSetsIt) {
  const struct {
    const char* what;
    std::uint64_t states;
    bool enabled;
  } cases[] = {
      {"GTK 3, Chromium, Qt: enabled", states_of({ATSPI_STATE_ENABLED, ATSPI_STATE_SENSITIVE}),
       true},
      {"GTK 4: enabled", states_of({ATSPI_STATE_SENSITIVE, ATSPI_STATE_VISIBLE}), true},
      {"every toolkit: disabled", states_of({ATSPI_STATE_SHOWING, ATSPI_STATE_VISIBLE}), false},
      {"enabled without responding to the user", states_of({ATSPI_STATE_ENABLED}), false},
  };
  for (const auto& entry : cases) {
    EXPECT_EQ(atspi_bridge::is_enabled(entry.states), entry.enabled) << entry.what;
  }
  EXPECT_TRUE(atspi_bridge::is_editable(states_of({ATSPI_STATE_EDITABLE})));
  // READ_ONLY overrules EDITABLE when an object reports both.
  EXPECT_FALSE(atspi_bridge::is_editable(states_of({ATSPI_STATE_EDITABLE, ATSPI_STATE_READ_ONLY})));
  EXPECT_FALSE(atspi_bridge::is_editable(states_of({ATSPI_STATE_FOCUSABLE})));
}

// The listing rule over what each toolkit reported for a case seen on a live desktop.
TEST(States, ListedWhenShowingOrVisibleAndPlacedHiddenOtherwise) {
  using atspi_bridge::Extents;
  // VISIBLE alone leaves the question to the extents: with this same mask the GTK 4 button is
  // listed and the closed menu's item is not. With SHOWING added the states settle it, which keeps
  // the scrolled-out tree row listed although its position is INT_MIN.
  const std::uint64_t visible = states_of({ATSPI_STATE_VISIBLE});
  const std::uint64_t showing = states_of({ATSPI_STATE_VISIBLE, ATSPI_STATE_SHOWING});
  const struct {
    const char* what;
    std::uint64_t states;
    Extents extents;
    bool listed;
  } cases[] = {
      {"GTK 3: an item of a closed menu", visible, {INT_MIN, INT_MIN, 1, 1}, false},
      {"GTK 3: a hidden notebook page", visible, {INT_MIN, INT_MIN, 578, 563}, false},
      {"GTK 3: a hidden widget", 0, {INT_MIN, INT_MIN, 1, 1}, false},
      {"GTK 3: a tree row scrolled out of view", showing, {INT_MIN, INT_MIN, 178, 21}, true},
      {"GTK 3: a button", showing, {686, 12, 34, 30}, true},
      {"GTK 4: a button (no SHOWING below windows)", visible, {16, 336, 55, 40}, true},
      {"GTK 4: a widget partly off the window's left", visible, {-1, -1, 357, 48}, true},
      {"GTK 4: a widget of a hidden stack page", visible, {10, 56, 0, 0}, false},
      {"Chromium: a list item scrolled out of view", visible, {58, 1825, 729, 20}, true},
      {"Chromium: a closed popup", states_of({ATSPI_STATE_ENABLED}), {609, 234, 51, 11}, false},
      {"Qt: a hidden tab page", states_of({ATSPI_STATE_SENSITIVE}), {0, 0, 0, 0}, false},
  };
  for (const auto& entry : cases) {
    // The states are asked first and the extents count only when the states leave it open. The
    // closed Chromium popup has ordinary extents, 51 by 11, and is hidden by its states alone.
    const atspi_bridge::Listing by_states = atspi_bridge::listing_by_states(entry.states);
    const bool listed = by_states == atspi_bridge::Listing::listed ||
                        (by_states == atspi_bridge::Listing::by_extents &&
                         atspi_bridge::listed_by_extents(entry.extents));
    EXPECT_EQ(listed, entry.listed) << entry.what;
  }
}

TEST(States, PlacedUnlessAtTheOffScreenPositionOrOfNegativeSize) {
  // Being placed is weaker than being listed: a size of 0 by 0 passes here, yet the hidden GTK 4
  // stack page of that size is not listed.
  EXPECT_TRUE(atspi_bridge::is_placed({0, 0, 0, 0}));
  EXPECT_TRUE(atspi_bridge::is_placed({-1, -40, 10, 10}));
  // INT_MIN on one axis is enough to make an object unplaced, so each axis is tried with an
  // ordinary value on the other. Small negative positions are real ones, partly off an edge.
  EXPECT_FALSE(atspi_bridge::is_placed({INT_MIN, 5, 10, 10}));
  EXPECT_FALSE(atspi_bridge::is_placed({5, INT_MIN, 10, 10}));
  EXPECT_FALSE(atspi_bridge::is_placed({5, 5, -1, 10}));
}

// The character taken out is U+FFFC, bytes EF BF BC. U+FFFD differs from it only in the last byte
// and must stay, so all three bytes have to be compared. Nothing is put in its place, which leaves
// two spaces in "Text with a  inside."
TEST(Values, EmbeddedObjectCharactersAreNoPartOfAValue) {
  const struct {
    const char* text;
    // No value means that the text held embedded objects and nothing else. A text that was empty
    // from the start has a value, the empty string.
    std::optional<std::string> value;
  } cases[] = {
      {"", std::string()},
      {"Send", std::string("Send")},
      {"Text with a \xEF\xBF\xBC inside.", std::string("Text with a  inside.")},
      {"\xEF\xBF\xBC\xEF\xBF\xBC\xEF\xBF\xBC", std::nullopt},  // a container's text
      {"\xEF\xBF\xBC \xEF\xBF\xBC", std::string(" ")},
      {"Gr\xC3\xBC\xC3\x9F\xEF\xBF\xBD", std::string("Gr\xC3\xBC\xC3\x9F\xEF\xBF\xBD")},
  };
  for (const auto& entry : cases) {
    EXPECT_EQ(atspi_bridge::text_value(entry.text), entry.value) << entry.text;
  }
}

TEST(Typing, EachCharacterIsAKeyAndControlCharactersAreRefused) {
  using Characters = std::vector<std::string>;
  EXPECT_EQ(atspi_bridge::typed_characters(""), Characters());
  // "Grüß 😀!": ü (2 bytes), ß (2), 😀 (4).
  EXPECT_EQ(atspi_bridge::typed_characters("Gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80!"),
            Characters({"G", "r", "\xC3\xBC", "\xC3\x9F", " ", "\xF0\x9F\x98\x80", "!"}));
  // The literal is split after \x9F because a hex escape takes in every hex digit that follows,
  // and the "e" would become part of it. U+00A0 and U+009F share the lead byte C2, so the second
  // byte separates the no-break space from the last C1 control.
  for (const char* text : {"Gr\xC3\xBC\xC3\x9F"
                           "e, 42 ~",
                           "\xC2\xA0no-break", "\xC2\xBF"}) {
    EXPECT_TRUE(atspi_bridge::typeable(text)) << text;
  }
  // Line feed, tab, carriage return, DEL, and the C1 controls NEL (U+0085) and U+009F.
  for (const char* text : {"a\nb", "tab\t", "\r", "del\x7f", "next\xC2\x85line", "\xC2\x9F"}) {
    // One control character anywhere refuses the whole text, even between ordinary letters.
    EXPECT_FALSE(atspi_bridge::typeable(text)) << text;
  }
}

TEST(Typing, TheOldTextIsReplacedOnlyWhenItIsSelectedWhole) {
  const struct {
    atspi_bridge::TextSelection selection;  // selections, start, end, caret
    bool whole;
  } cases[] = {
      {{1, 0, 13, 13}, true},
      {{1, 0, 12, 13}, true},  // Chromium's end after a character beyond U+FFFF
      {{1, 0, 12, 12}, false},
      {{1, 1, 13, 13}, false},  // a part
      {{1, 0, 13, 0}, false},   // the caret at the start
      {{0, 0, 0, 13}, false},
      {{2, 0, 13, 13}, false},  // none, or another beside it
  };
  for (const auto& entry : cases) {
    const atspi_bridge::TextSelection& selection = entry.selection;
    // The old text is 13 long in every case. One selection from 0 with the caret at 13 is whole
    // even if its end is reported as 12, since the caret shows that it reached the end; with end
    // and caret both at 12 the last character is left out.
    EXPECT_EQ(atspi_bridge::selects_whole(selection, 13), entry.whole)
        << selection.selections << " " << selection.start << "-" << selection.end << " caret "
        << selection.caret;
  }
}

TEST(Typing, AnotherCharacterInPlaceOfTheLastIsMistyped) {
  using atspi_bridge::Shown;
  const std::string expected = "Gr\xC3\xBC\xC3\x9F, \xE4\xB8\x96";  // "Grüß, 世"
  const struct {
    const char* text;
    // For 世 this is 3, its length in UTF-8 bytes; 0 stands for an ASCII key.
    std::size_t last;
    Shown shown;
  } cases[] = {
      {"Gr\xC3\xBC\xC3\x9F, \xE4\xB8\x96", 3, Shown::as_typed},
      {"Gr\xC3\xBC\xC3\x9F, \xE7\x95\x8C", 3, Shown::last_mistyped},  // 界 for 世
      {"Gr\xC3\xBC\xC3\x9F, \xC3\x9F", 3, Shown::last_mistyped},      // ß for 世
      {"Gr\xC3\xBC\xC3\x9F, ", 3, Shown::not_yet},
      {"Gr\xC3\xBC\xC3\x9F, \xE4\xB8\x96\xE4\xB8\x96", 3, Shown::not_yet},
      {"Gr\xC3\xBC\xC3\x9F, x", 0, Shown::not_yet},  // an ASCII key is never mistyped
      {"", 3, Shown::not_yet},
  };
  for (const auto& entry : cases) {
    // The expected text is 11 bytes, 8 before the last character. Those 8 followed by one
    // different character are a mistype, whatever its length: 界 has 3 bytes, ß has 2. The 8 bytes
    // alone, or with two characters after them, count as not yet shown.
    EXPECT_EQ(atspi_bridge::shown(entry.text, expected, entry.last), entry.shown) << entry.text;
  }
}

// An object, service or connection that is gone makes the element invalid, a call the object can't
// answer makes the attribute unsupported, and silence means that the request could not complete.
// An unlisted error name falls back to that last code.
TEST(DbusErrors, AsTheCodesMacOSGives) {
  const struct {
    const char* name;
    AXError code;
  } cases[] = {
      {DBUS_ERROR_UNKNOWN_OBJECT, kAXErrorInvalidUIElement},
      {DBUS_ERROR_SERVICE_UNKNOWN, kAXErrorInvalidUIElement},
      {DBUS_ERROR_DISCONNECTED, kAXErrorInvalidUIElement},
      {DBUS_ERROR_UNKNOWN_METHOD, kAXErrorAttributeUnsupported},
      {DBUS_ERROR_UNKNOWN_INTERFACE, kAXErrorAttributeUnsupported},
      {DBUS_ERROR_FAILED, kAXErrorAttributeUnsupported},
      {DBUS_ERROR_NO_REPLY, kAXErrorCannotComplete},
      {DBUS_ERROR_TIMEOUT, kAXErrorCannotComplete},
      {DBUS_ERROR_ACCESS_DENIED, kAXErrorAPIDisabled},
      {"org.example.Whatever", kAXErrorCannotComplete},
  };
  for (const auto& entry : cases) {
    EXPECT_EQ(atspi_bridge::error_for_dbus_error(entry.name), entry.code) << entry.name;
  }
  // A DBusError that has not been set has a null name, so null must be accepted and not compared
  // as a string.
  EXPECT_EQ(atspi_bridge::error_for_dbus_error(nullptr), kAXErrorCannotComplete);
}

}  // namespace
