#!/usr/bin/python3
"""A program's windows as a screen reader reads them from the AT-SPI bus.

usage: atspi_tree.py APPLICATION [--deadline SECONDS] [--focus NAME] [--value NAME]

Waits (up to the deadline) until APPLICATION is registered on the bus with a shown window, then
walks every window's tree and prints one line per fault: an interactive control with neither a
name nor a label, a slider without a value, after a line 'control ROLE "NAME" [labelled "LABEL"]' for each
interactive control (a combo box is named by its value; its label names it). Exits 0 when there is no fault.
--focus NAME gives the keyboard focus to the control NAME through its Component interface and waits
until it has it; --value NAME prints the current, minimum and maximum values of the slider NAME as
"value NAME CURRENT MINIMUM MAXIMUM".
"""

import argparse
import sys
import time

import pyatspi

INTERACTIVE = {
    pyatspi.ROLE_PUSH_BUTTON,
    pyatspi.ROLE_TOGGLE_BUTTON,
    pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON,
    pyatspi.ROLE_COMBO_BOX,
    pyatspi.ROLE_LIST,
    pyatspi.ROLE_LIST_BOX,
    pyatspi.ROLE_TREE,
    pyatspi.ROLE_TREE_TABLE,
    pyatspi.ROLE_TABLE,
    pyatspi.ROLE_SLIDER,
    pyatspi.ROLE_SPIN_BUTTON,
    pyatspi.ROLE_TEXT,
    pyatspi.ROLE_ENTRY,
    pyatspi.ROLE_PASSWORD_TEXT,
    pyatspi.ROLE_LINK,
    pyatspi.ROLE_PAGE_TAB_LIST,
}
# Item views' rows and cells are the views' business.
CONTAINERS = {pyatspi.ROLE_LIST, pyatspi.ROLE_LIST_BOX, pyatspi.ROLE_TREE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TABLE}


def application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.name == name:
                return app
        except Exception:  # an application that left the bus meanwhile
            continue
    return None


def shown(accessible):
    try:
        return accessible.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def shown_windows(app):
    return [app.getChildAtIndex(i) for i in range(app.childCount) if shown(app.getChildAtIndex(i))]


def walk(accessible, found):
    found.append(accessible)
    if accessible.getRole() in CONTAINERS:
        return
    for i in range(accessible.childCount):
        child = accessible.getChildAtIndex(i)
        if child is not None and shown(child):
            walk(child, found)


def label_of(accessible):
    """The name of the control's label (a "labelled by" relation), or None."""
    for relation in accessible.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY and relation.getNTargets() > 0:
            return relation.getTarget(0).name
    return None


def describe(accessible):
    return '%s "%s"' % (accessible.getRoleName(), accessible.name)


def faults_of(windows):
    faults = []
    for window in windows:
        found = []
        walk(window, found)
        for accessible in found:
            role = accessible.getRole()
            if role not in INTERACTIVE:
                continue
            label = label_of(accessible)
            print("control %s%s" % (describe(accessible), ' labelled "%s"' % label if label is not None else ""))
            if not accessible.name.strip() and label is None:
                faults.append("%s in %s: no name and no label" % (describe(accessible), window.name))
            if role in (pyatspi.ROLE_SLIDER, pyatspi.ROLE_SPIN_BUTTON):
                try:
                    accessible.queryValue()
                except NotImplementedError:
                    faults.append("%s in %s: a slider without a value" % (describe(accessible), window.name))
    return faults


def find(windows, name):
    for window in windows:
        found = []
        walk(window, found)
        for accessible in found:
            if accessible.name == name and accessible.getRole() in INTERACTIVE:
                return accessible
    return None


def until(deadline, condition):
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            return None
        time.sleep(0.1)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("application")
    parser.add_argument("--deadline", type=float, default=30)
    parser.add_argument("--focus")
    parser.add_argument("--value")
    args = parser.parse_args()
    deadline = time.monotonic() + args.deadline

    app = until(deadline, lambda: application(args.application))
    if app is None:
        names = [a.name for a in pyatspi.Registry.getDesktop(0) if a is not None]
        print("no application %r on the bus; there are %r" % (args.application, names))
        return 1
    windows = until(deadline, lambda: shown_windows(app))
    if not windows:
        print("%s shows no window" % args.application)
        return 1
    print("windows %s" % " | ".join('%s "%s"' % (w.getRoleName(), w.name) for w in windows))

    if args.focus:
        control = until(deadline, lambda: find(windows, args.focus))
        if control is None:
            print("no control %r" % args.focus)
            return 1
        control.queryComponent().grabFocus()
        if not until(deadline, lambda: control.getState().contains(pyatspi.STATE_FOCUSED)):
            print("%s did not take the focus" % describe(control))
            return 1
        print("focused %s" % describe(control))

    if args.value:
        control = find(windows, args.value)
        if control is None:
            print("no control %r" % args.value)
            return 1
        value = control.queryValue()
        print("value %s %g %g %g" % (args.value, value.currentValue, value.minimumValue, value.maximumValue))

    faults = faults_of(windows)
    for fault in faults:
        print("fault " + fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
