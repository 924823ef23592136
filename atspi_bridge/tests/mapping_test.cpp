// The bridge's mapping as pure functions: window numbers, roles, the actions that press, and
// D-Bus errors as the platform's codes.
#include <gtest/gtest.h>

#include <atspi/atspi-constants.h>
#include <dbus/dbus.h>

#include <optional>
#include <string>

#include "dbus_link.h"
#include "roles.h"
#include "window_number.h"

namespace {

using atspi_bridge::window_number;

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
    EXPECT_EQ(window_number(path), window_number(path));
  }
  EXPECT_NE(window_number("/com/example/window/main"), window_number("/com/example/window/other"));
  EXPECT_NE(window_number("/org/a11y/atspi/accessible/007"), 7u);
}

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
  EXPECT_EQ(atspi_bridge::ax_role(ATSPI_ROLE_INVALID), std::nullopt);  // an object that has gone
  EXPECT_EQ(atspi_bridge::ax_role(ATSPI_ROLE_LAST_DEFINED + 7),
            std::optional<std::string>("AXUnknown"));
}

TEST(Roles, ClickPressAndActivatePressInAnyCase) {
  for (const char* name : {"click", "press", "activate", "Press", "ACTIVATE"}) {
    EXPECT_TRUE(atspi_bridge::is_press_action(name)) << name;
  }
  for (const char* name : {"toggle", "clicked", "clic", "", "expand or contract", "press "}) {
    EXPECT_FALSE(atspi_bridge::is_press_action(name)) << name;
  }
}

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
  EXPECT_EQ(atspi_bridge::error_for_dbus_error(nullptr), kAXErrorCannotComplete);
}

}  // namespace
