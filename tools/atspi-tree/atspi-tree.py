#!/usr/bin/python3
"""Prints the accessibility tree a screen reader reads (AT-SPI) of a running
application's windows, and then every shown control a person acts on that has
no name, or whose name shows a mnemonic's raw "&".

    /usr/bin/python3 tools/atspi-tree/atspi-tree.py [application name] [--all]

The application must run with the accessibility bus on (see docs/keyboard.md,
"Trying it with a screen reader's tree"). Only showing items are printed
unless --all. Exits 1 when it lists a fault, 2 when the application is not
on the bus.
"""
import re
import sys

import pyatspi

# Roles of the controls a person acts on or reads by keyboard.
ACTED_ON = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT,
    pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_SLIDER, pyatspi.ROLE_SPIN_BUTTON,
    pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_LINK,
    pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM, pyatspi.ROLE_RADIO_MENU_ITEM,
    pyatspi.ROLE_MENU, pyatspi.ROLE_LIST, pyatspi.ROLE_TEXT, pyatspi.ROLE_PAGE_TAB_LIST,
}
# "&File", "Stop && Save": a mnemonic's mark read out; "Q & A" is text.
RAW_MNEMONIC = re.compile(r"&&|&(?=\S)")
STATES = {
    pyatspi.STATE_FOCUSED: "focused", pyatspi.STATE_FOCUSABLE: "focusable",
    pyatspi.STATE_SELECTED: "selected", pyatspi.STATE_CHECKED: "checked",
    pyatspi.STATE_EDITABLE: "editable", pyatspi.STATE_SENSITIVE: "",
}


def state_words(states):
    words = [word for state, word in STATES.items() if word and states.contains(state)]
    if not states.contains(pyatspi.STATE_SENSITIVE):
        words.append("disabled")
    return words


def walk(node, depth, show_all, faults, path):
    try:
        role = node.getRole()
        name = node.name or ""
        states = node.getState()
    except Exception:  # a node that left while the tree was read
        return
    showing = states.contains(pyatspi.STATE_SHOWING)
    if not showing and not show_all and depth > 1:
        return
    words = state_words(states)
    print("%s%s \"%s\"%s" % ("  " * depth, node.getRoleName(), name, (" [" + ", ".join(words) + "]") if words else ""))
    here = path + [name or node.getRoleName()]
    if showing and role in ACTED_ON:
        if not name.strip():
            faults.append("unnamed %s in %s" % (node.getRoleName(), " > ".join(here[:-1][-3:])))
        elif RAW_MNEMONIC.search(name):
            faults.append("raw & in %s \"%s\"" % (node.getRoleName(), name))
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            walk(child, depth + 1, show_all, faults, here)


def main(arguments):
    show_all = "--all" in arguments
    names = [argument for argument in arguments if not argument.startswith("--")]
    wanted = (names[0] if names else "quorvel").lower()
    desktop = pyatspi.Registry.getDesktop(0)
    apps = [desktop.getChildAtIndex(index) for index in range(desktop.childCount)]
    app = next((candidate for candidate in apps if candidate and (candidate.name or "").lower() == wanted), None)
    if app is None:
        print("no application %r on the accessibility bus; there are: %s"
              % (wanted, ", ".join(repr(candidate.name) for candidate in apps if candidate)), file=sys.stderr)
        return 2
    faults = []
    walk(app, 0, show_all, faults, [])
    print("\n%d fault(s)" % len(faults))
    for fault in faults:
        print("  " + fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
