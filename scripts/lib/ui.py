#!/usr/bin/python3
"""Drives the running Quillar window as a user would, through its
accessibility tree (AT-SPI) and real pointer/keyboard input (xdotool).

    ui.py wait NAME [ROLE] [TIMEOUT]   wait until a control named NAME shows
    ui.py click NAME [ROLE]            click the middle of that control
    ui.py type TEXT                    type text into the focused control
    ui.py key KEY...                   press keys (xdotool names: Return, F11)
    ui.py dump                         print the accessible tree
    ui.py unnamed                      list the showing controls a user acts on
                                       that have no accessible name

With QUILLAR_LANGUAGE set, a NAME given in English also matches its translation.
"""
import os
import re
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

import pyatspi


def app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        a = desktop.getChildAtIndex(i)
        if a is not None and a.name and "quillar" in a.name.lower():
            return a
    return None


def walk(node, depth=0):
    yield node, depth
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        if child is not None:
            yield from walk(child, depth + 1)


def showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def translations():
    """English text -> its translations, from the Linguist file of QUILLAR_LANGUAGE (de_DE.UTF-8
    reads translations/quillar_de_DE.ts, else quillar_de.ts); empty without one."""
    language = os.environ.get("QUILLAR_LANGUAGE", "").split(".")[0].split("@")[0]
    folder = os.path.join(os.path.dirname(__file__), "..", "..", "translations")
    names = {}
    for candidate in (language, language.split("_")[0]):
        path = os.path.join(folder, f"quillar_{candidate}.ts")
        if candidate and os.path.exists(path):
            for message in ET.parse(path).getroot().iter("message"):
                text = message.findtext("translation")
                if text:
                    names.setdefault(message.findtext("source"), set()).add(text)
            break
    return names


TRANSLATIONS = translations()


def translated(name):
    """The translations of `name`, also of a text made from a source with placeholders
    ("Next episode in 2" from "Next episode in %1")."""
    found = set(TRANSLATIONS.get(name, set()))
    for source, texts in TRANSLATIONS.items():
        if "%" not in source:
            continue
        pattern = re.sub(r"%(\d+|n)", lambda m: f"(?P<a{m.group(1)}>.+?)", re.escape(source))
        match = re.fullmatch(pattern, name)
        if match:
            args = match.groupdict()
            for text in texts:
                found.add(re.sub(r"%L?(\d+|n)", lambda m: args.get("a" + m.group(1), m.group(0)),
                                 text))
    return found


def find(name, role=None):
    if role:
        role = role.replace("_", " ")
    root = app()
    if root is None:
        return None
    # The screen scripts name controls in English; in another language they match its texts too.
    names = {name} | translated(name)
    for node, _ in walk(root):
        try:
            if node.name in names and showing(node) and (role is None or node.getRoleName() == role):
                return node
        except Exception:
            continue
    return None


def wait(name, role=None, timeout=30.0):
    end = time.time() + timeout
    while time.time() < end:
        node = find(name, role)
        if node is not None:
            return node
        time.sleep(0.3)
    raise SystemExit(f"no control named {name!r} appeared within {timeout} s")


def click(name, role=None):
    node = wait(name, role)
    # A control still moving (its page sliding in) takes no clicks yet: wait until it stays put.
    ext = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    end = time.time() + 3.0
    while time.time() < end:
        time.sleep(0.3)
        now = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        if (now.x, now.y, now.width, now.height) == (ext.x, ext.y, ext.width, ext.height):
            break
        ext = now
    x, y = ext.x + ext.width // 2, ext.y + ext.height // 2
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True)


# Roles of what a user acts on or reads as one piece: each needs a name to be found by.
ACTIONABLE = {"push button", "toggle button", "check box", "radio button", "menu item",
              "check menu item", "radio menu item", "combo box", "link", "page tab", "slider",
              "spin button", "text", "password text", "entry", "list item", "scroll bar"}


def unnamed():
    root = app()
    if root is None:
        raise SystemExit("Quillar is not on the accessibility bus")
    found = []
    for node, depth in walk(root):
        try:
            role = node.getRoleName()
            if role in ACTIONABLE and showing(node) and not (node.name or "").strip():
                ext = node.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
                parent = node.parent
                within = f"[{parent.getRoleName()}] {parent.name!r}" if parent is not None else "-"
                found.append(f"[{role}] at {ext.x},{ext.y} {ext.width}x{ext.height} in {within}")
        except Exception:
            continue
    return found


def main(argv):
    cmd, args = argv[1], argv[2:]
    if cmd == "wait":
        timeout = float(args[2]) if len(args) > 2 else 30.0
        wait(args[0], args[1] if len(args) > 1 and args[1] else None, timeout)
    elif cmd == "click":
        click(args[0], args[1] if len(args) > 1 else None)
    elif cmd == "type":
        subprocess.run(["xdotool", "type", "--delay", "20", args[0]], check=True)
    elif cmd == "key":
        subprocess.run(["xdotool", "key", *args], check=True)
    elif cmd == "dump":
        root = app()
        if root is None:
            raise SystemExit("Quillar is not on the accessibility bus")
        for node, depth in walk(root):
            try:
                print("  " * depth + f"[{node.getRoleName()}] {node.name!r}" + ("" if showing(node) else " (hidden)"))
            except Exception:
                pass
    elif cmd == "unnamed":
        for line in unnamed():
            print(line)
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
