#!/usr/bin/python3
"""Drives the running Quillar window as a user would, through its
accessibility tree (AT-SPI) and real pointer/keyboard input (xdotool).

    ui.py wait NAME [ROLE] [TIMEOUT]   wait until a control named NAME shows
    ui.py click NAME [ROLE]            click the middle of that control
    ui.py type TEXT                    type text into the focused control
    ui.py key KEY...                   press keys (xdotool names: Return, F11)
    ui.py dump                         print the accessible tree
"""
import subprocess
import sys
import time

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


def find(name, role=None):
    if role:
        role = role.replace("_", " ")
    root = app()
    if root is None:
        return None
    for node, _ in walk(root):
        try:
            if node.name == name and showing(node) and (role is None or node.getRoleName() == role):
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
    ext = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    x, y = ext.x + ext.width // 2, ext.y + ext.height // 2
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True)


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
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
