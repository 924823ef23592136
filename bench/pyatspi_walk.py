#!/usr/bin/python3
# The peer of the AT-SPI benchmark (atspi_peer.cpp): a pyatspi walk (Debian's python3-pyatspi,
# libatspi with its cache on, as its users run it) reading the same facts of the same elements as
# a snapshot of kiv-computer-use-atspi: from the window down, depth first, the children a parent
# lists (SHOWING; or VISIBLE and placed on the screen with a size), at most 512 elements and 33
# levels; for each, its role, name, description and id, its text (up to 4096 characters) or
# number, its extents, its states, and, when it is enabled, the names of its actions until one
# presses and whether its text can be set.
#
#   pyatspi_walk.py <pid> <index of the window among the application's children>
#
# Prints "ready" once it has found the window; then walks once for each line read, answering
# each with a line that holds the number of elements walked.
import sys
import warnings

import pyatspi
from gi.repository import Atspi

# get_action_name gives an action's name as the toolkit knows it (not the localized one); the
# bindings call it deprecated in favour of a name they do not offer.
warnings.filterwarnings("ignore", category=DeprecationWarning)

ELEMENTS = 512
DEEPEST = 32
TEXT_LIMIT = 4096
ACTIONS_ASKED = 16
PRESSES = {"click", "press", "activate", "jump", "check", "uncheck", "open", "select", "toggle"}
OFF_SCREEN = -2147483648


def placed(extents):
    return extents.x != OFF_SCREEN and extents.y != OFF_SCREEN and extents.width > 0 and \
        extents.height > 0


# Each element's interfaces and states are asked once, and the interfaces' calls made on it
# directly (pyatspi's query* functions would ask for its interfaces again each time).
def listed(child):
    """Whether a parent lists `child`, and the child's states (None where they cannot be read)."""
    try:
        states = child.getState()
    except Exception:
        return True, None
    if states.contains(pyatspi.STATE_SHOWING):
        return True, states
    if not states.contains(pyatspi.STATE_VISIBLE):
        return False, states
    try:
        return placed(Atspi.Component.get_extents(child, pyatspi.DESKTOP_COORDS)), states
    except Exception:
        return True, states


def observe(element, states):
    try:
        element.getRole()
        element.name
        element.description
        element.accessibleId
        interfaces = element.get_interfaces()
    except Exception:
        return False
    try:
        if "Text" in interfaces:
            count = Atspi.Text.get_character_count(element)
            if count > 0:
                Atspi.Text.get_text(element, 0, -1 if count <= TEXT_LIMIT else TEXT_LIMIT)
        elif "Value" in interfaces:
            Atspi.Value.get_current_value(element)
        if "Component" in interfaces:
            Atspi.Component.get_extents(element, pyatspi.DESKTOP_COORDS)
        if states is None:
            states = element.getState()
        if states.contains(pyatspi.STATE_SENSITIVE):
            if "Action" in interfaces:
                for i in range(min(Atspi.Action.get_n_actions(element), ACTIONS_ASKED)):
                    if Atspi.Action.get_action_name(element, i).lower() in PRESSES:
                        break
            if "EditableText" in interfaces or "Text" in interfaces:
                states.contains(pyatspi.STATE_EDITABLE)
    except Exception:
        pass
    return True


def walk(window):
    walked = 0
    pending = [(window, None, 0)]
    while pending and walked < ELEMENTS:
        element, states, depth = pending.pop()
        if not observe(element, states):
            continue
        walked += 1
        if depth == DEEPEST:
            continue
        children = []
        try:
            for i in range(element.childCount):
                child = element.getChildAtIndex(i)
                if child is None:
                    continue
                shown, child_states = listed(child)
                if shown:
                    children.append((child, child_states))
        except Exception:
            pass
        pending.extend((child, child_states, depth + 1)
                       for child, child_states in reversed(children))
    return walked


def main():
    pid, index = int(sys.argv[1]), int(sys.argv[2])
    desktop = pyatspi.Registry.getDesktop(0)
    application = next(app for app in desktop if app is not None and app.get_process_id() == pid)
    window = application.getChildAtIndex(index)
    print("ready", flush=True)
    for _ in sys.stdin:
        print(walk(window), flush=True)


if __name__ == "__main__":
    main()
