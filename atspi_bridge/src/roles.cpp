/*
 * Translates AT-SPI's role numbers into AX role names and recognises the action names that count
 * as a press. ax_role() looks in the hand-made table first; a role without a row there gets a name
 * made by ax_style() from AT-SPI's own name, which role_name() supplies. All of it works on
 * constant tables and keeps no state.
 */
#include "roles.h"

#include <atspi/atspi-constants.h>

#include <cctype>
#include <iterator>

namespace atspi_bridge {

namespace {

// One row of the table that ax_role() searches from the top. Several roles may share an AX name (a
// toggle button and a check box are both AXCheckBox), so the AT-SPI role cannot be recovered from
// the answer.
struct Mapped {
  AtspiRole role;
  const char* ax;
};

// Where macOS has a role of the same meaning.
constexpr Mapped kMapped[] = {
    {ATSPI_ROLE_APPLICATION, "AXApplication"},
    {ATSPI_ROLE_FRAME, "AXWindow"},
    {ATSPI_ROLE_WINDOW, "AXWindow"},
    {ATSPI_ROLE_DIALOG, "AXWindow"},
    {ATSPI_ROLE_ALERT, "AXWindow"},
    {ATSPI_ROLE_FILE_CHOOSER, "AXWindow"},
    {ATSPI_ROLE_COLOR_CHOOSER, "AXWindow"},
    {ATSPI_ROLE_FONT_CHOOSER, "AXWindow"},
    {ATSPI_ROLE_PUSH_BUTTON, "AXButton"},
    {ATSPI_ROLE_PUSH_BUTTON_MENU, "AXMenuButton"},
    {ATSPI_ROLE_TOGGLE_BUTTON, "AXCheckBox"},
    {ATSPI_ROLE_CHECK_BOX, "AXCheckBox"},
    {ATSPI_ROLE_RADIO_BUTTON, "AXRadioButton"},
    {ATSPI_ROLE_LABEL, "AXStaticText"},
    {ATSPI_ROLE_STATIC, "AXStaticText"},
    {ATSPI_ROLE_CAPTION, "AXStaticText"},
    {ATSPI_ROLE_ACCELERATOR_LABEL, "AXStaticText"},
    {ATSPI_ROLE_HEADING, "AXHeading"},
    {ATSPI_ROLE_TEXT, "AXTextField"},
    {ATSPI_ROLE_ENTRY, "AXTextField"},
    {ATSPI_ROLE_PASSWORD_TEXT, "AXTextField"},
    {ATSPI_ROLE_EDITBAR, "AXTextField"},
    {ATSPI_ROLE_DOCUMENT_TEXT, "AXTextArea"},
    {ATSPI_ROLE_DOCUMENT_EMAIL, "AXTextArea"},
    {ATSPI_ROLE_DOCUMENT_WEB, "AXWebArea"},
    {ATSPI_ROLE_DOCUMENT_FRAME, "AXWebArea"},
    {ATSPI_ROLE_COMBO_BOX, "AXComboBox"},
    {ATSPI_ROLE_AUTOCOMPLETE, "AXComboBox"},
    {ATSPI_ROLE_SPIN_BUTTON, "AXIncrementor"},
    {ATSPI_ROLE_SLIDER, "AXSlider"},
    {ATSPI_ROLE_SCROLL_BAR, "AXScrollBar"},
    {ATSPI_ROLE_PROGRESS_BAR, "AXProgressIndicator"},
    {ATSPI_ROLE_LEVEL_BAR, "AXLevelIndicator"},
    {ATSPI_ROLE_LIST, "AXList"},
    {ATSPI_ROLE_LIST_BOX, "AXList"},
    {ATSPI_ROLE_TABLE, "AXTable"},
    {ATSPI_ROLE_TREE, "AXOutline"},
    {ATSPI_ROLE_TREE_TABLE, "AXOutline"},
    {ATSPI_ROLE_TABLE_ROW, "AXRow"},
    {ATSPI_ROLE_TREE_ITEM, "AXRow"},
    {ATSPI_ROLE_TABLE_CELL, "AXCell"},
    {ATSPI_ROLE_MENU_BAR, "AXMenuBar"},
    {ATSPI_ROLE_MENU, "AXMenu"},
    {ATSPI_ROLE_POPUP_MENU, "AXMenu"},
    {ATSPI_ROLE_MENU_ITEM, "AXMenuItem"},
    {ATSPI_ROLE_CHECK_MENU_ITEM, "AXMenuItem"},
    {ATSPI_ROLE_RADIO_MENU_ITEM, "AXMenuItem"},
    {ATSPI_ROLE_TEAROFF_MENU_ITEM, "AXMenuItem"},
    {ATSPI_ROLE_PAGE_TAB_LIST, "AXTabGroup"},
    {ATSPI_ROLE_PAGE_TAB, "AXRadioButton"},
    {ATSPI_ROLE_SCROLL_PANE, "AXScrollArea"},
    {ATSPI_ROLE_SPLIT_PANE, "AXSplitGroup"},
    {ATSPI_ROLE_TOOL_BAR, "AXToolbar"},
    {ATSPI_ROLE_PANEL, "AXGroup"},
    {ATSPI_ROLE_FILLER, "AXGroup"},
    {ATSPI_ROLE_GROUPING, "AXGroup"},
    {ATSPI_ROLE_SECTION, "AXGroup"},
    {ATSPI_ROLE_PARAGRAPH, "AXGroup"},
    {ATSPI_ROLE_FORM, "AXGroup"},
    {ATSPI_ROLE_HEADER, "AXGroup"},
    {ATSPI_ROLE_FOOTER, "AXGroup"},
    {ATSPI_ROLE_BLOCK_QUOTE, "AXGroup"},
    {ATSPI_ROLE_ARTICLE, "AXGroup"},
    {ATSPI_ROLE_LANDMARK, "AXGroup"},
    {ATSPI_ROLE_IMAGE, "AXImage"},
    {ATSPI_ROLE_ICON, "AXImage"},
    {ATSPI_ROLE_DESKTOP_ICON, "AXImage"},
    {ATSPI_ROLE_LINK, "AXLink"},
    {ATSPI_ROLE_TOOL_TIP, "AXHelpTag"},
    {ATSPI_ROLE_RULER, "AXRuler"},
};

// AT-SPI's name of each role, by its number: what GetRoleName answers, and what the constants
// header names (ATSPI_ROLE_DRAWING_AREA is "drawing area").
constexpr const char* kRoleNames[] = {
    "invalid",
    "accelerator label",
    "alert",
    "animation",
    "arrow",
    "calendar",
    "canvas",
    "check box",
    "check menu item",
    "color chooser",
    "column header",
    "combo box",
    "date editor",
    "desktop icon",
    "desktop frame",
    "dial",
    "dialog",
    "directory pane",
    "drawing area",
    "file chooser",
    "filler",
    "focus traversable",
    "font chooser",
    "frame",
    "glass pane",
    "html container",
    "icon",
    "image",
    "internal frame",
    "label",
    "layered pane",
    "list",
    "list item",
    "menu",
    "menu bar",
    "menu item",
    "option pane",
    "page tab",
    "page tab list",
    "panel",
    "password text",
    "popup menu",
    "progress bar",
    "push button",
    "radio button",
    "radio menu item",
    "root pane",
    "row header",
    "scroll bar",
    "scroll pane",
    "separator",
    "slider",
    "spin button",
    "split pane",
    "status bar",
    "table",
    "table cell",
    "table column header",
    "table row header",
    "tearoff menu item",
    "terminal",
    "text",
    "toggle button",
    "tool bar",
    "tool tip",
    "tree",
    "tree table",
    "unknown",
    "viewport",
    "window",
    "extended",
    "header",
    "footer",
    "paragraph",
    "ruler",
    "application",
    "autocomplete",
    "editbar",
    "embedded",
    "entry",
    "chart",
    "caption",
    "document frame",
    "heading",
    "page",
    "section",
    "redundant object",
    "form",
    "link",
    "input method window",
    "table row",
    "tree item",
    "document spreadsheet",
    "document presentation",
    "document text",
    "document web",
    "document email",
    "comment",
    "list box",
    "grouping",
    "image map",
    "notification",
    "info bar",
    "level bar",
    "title bar",
    "block quote",
    "audio",
    "video",
    "definition",
    "article",
    "landmark",
    "log",
    "marquee",
    "math",
    "rating",
    "timer",
    "static",
    "math fraction",
    "math root",
    "subscript",
    "superscript",
    "description list",
    "description term",
    "description value",
    "footnote",
    "content deletion",
    "content insertion",
    "mark",
    "suggestion",
    "push button menu",
};
// Checks the count only, not the order: two names swapped would still compile and give both roles
// the wrong name. Each string must stand at its role's number, as "drawing area" does at 18.
// Building against a header that defines another number of roles stops here until the list agrees
// with it.
static_assert(std::size(kRoleNames) == ATSPI_ROLE_LAST_DEFINED, "a name for every role");

// "drawing area" → "AXDrawingArea".
std::string ax_style(const char* atspi_name) {
  std::string out = "AX";
  bool word_start = true;
  for (const char* at = atspi_name; *at != '\0'; ++at) {
    // The character functions are undefined for negative values other than EOF, which a plain char
    // can hold for a byte above 127.
    const unsigned char c = static_cast<unsigned char>(*at);
    // A space or other separator is dropped and only marks that a new word begins, so several in a
    // row act as one.
    if (!std::isalnum(c)) {
      word_start = true;
      continue;
    }
    // Only the first character of a word is raised; the others are copied as they are.
    out += word_start ? static_cast<char>(std::toupper(c)) : static_cast<char>(c);
    word_start = false;
  }
  // A length of 2 means that nothing followed the "AX" prefix, as for an empty name or one made of
  // separators alone.
  return out.size() > 2 ? out : "AXUnknown";
}

}  // namespace

// None is given for the invalid role alone; every other number gets some name. For example, 43
// (push button) has a row in the table and gives "AXButton"; 18 (drawing area) has none and gives
// "AXDrawingArea"; a number past the last defined role gives "AXUnknown", the same as role 67,
// whose AT-SPI name is "unknown".
std::optional<std::string> ax_role(std::uint32_t atspi_role) {
  if (atspi_role == ATSPI_ROLE_INVALID) {
    return std::nullopt;
  }
  for (const Mapped& entry : kMapped) {
    if (static_cast<std::uint32_t>(entry.role) == atspi_role) {
      return std::string(entry.ax);
    }
  }
  const char* name = role_name(atspi_role);
  return name != nullptr ? ax_style(name) : std::string("AXUnknown");
}

// The number indexes the table directly, so the bound is checked first: a number beyond the table
// gives null, which callers must handle. Number 0 gives "invalid" here, although ax_role() gives
// none for it. The string is a constant and is not to be freed.
const char* role_name(std::uint32_t atspi_role) {
  return atspi_role < std::size(kRoleNames) ? kRoleNames[atspi_role] : nullptr;
}

// Compares the whole name, ignoring case, with each known word: "Click" is a press, "click
// ancestor" is not. An empty name matches none, because no word in the list is empty.
bool is_press_action(const std::string& name) {
  // Words added here must be in lower case, since only the letters of `name` are lowered before
  // comparing.
  static const char* const kPress[] = {"click",   "press", "activate", "jump",  "check",
                                       "uncheck", "open",  "select",   "toggle"};
  for (const char* press : kPress) {
    std::size_t i = 0;
    while (press[i] != '\0' && i < name.size() &&
           std::tolower(static_cast<unsigned char>(name[i])) == press[i]) {
      ++i;
    }
    // Both must have ended together. With "pressed" the word "press" ends at 5 while the name has
    // 7 characters; with "pre" the name ends at 3 while the word goes on; neither matches.
    if (press[i] == '\0' && i == name.size()) return true;
  }
  return false;
}

}  // namespace atspi_bridge
