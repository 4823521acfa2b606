#!/usr/bin/python3
"""The whole app by keyboard: signs in, opens a movie of the third home rail,
plays it, pauses, seeks, chooses an audio track, goes back to the title and
home, opens Live TV, plays a channel, zaps twice and goes back. Every key is a
real X key event (xdotool); every step checks what the accessibility tree says
is focused and showing. No pointer input at all.

    keyboard_journey.py SERVICE_ORIGIN
"""
import json
import os
import re
import subprocess
import sys
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "lib"))
import pyatspi  # noqa: E402
import ui  # noqa: E402

ORIGIN = sys.argv[1]
step_name = "start"


def fail(message):
    # What showed at the time, for the reader of the failure.
    shown = []
    try:
        for node in nodes():
            if ui.showing(node) and node.name:
                shown.append(f"[{node.getRoleName()}] {node.name!r}")
    except Exception:
        pass
    print("showing: " + ", ".join(shown[:80]), file=sys.stderr)
    raise SystemExit(f"FAIL at '{step_name}': {message}")


def step(name):
    global step_name
    step_name = name
    print(f"-- {name}", flush=True)


def key(*keys):
    subprocess.run(["xdotool", "key", "--delay", "60", *keys], check=True)


def typed(text):
    subprocess.run(["xdotool", "type", "--delay", "30", text], check=True)


def nodes():
    root = ui.app()
    return [] if root is None else [n for n, _ in ui.walk(root)]


def focused():
    """The focused control (the deepest focusable node with the focused state)."""
    found = None
    for node in nodes():
        try:
            state = node.getState()
            if state.contains(pyatspi.STATE_FOCUSED) and state.contains(pyatspi.STATE_FOCUSABLE):
                found = node
        except Exception:
            continue
    return found


def describe(node):
    if node is None:
        return "nothing"
    try:
        return f"[{node.getRoleName()}] {node.name!r}"
    except Exception:
        return "a control that went away"


def wait_for(what, check, timeout=20.0):
    end = time.time() + timeout
    last = None
    while time.time() < end:
        try:
            last = check()
        except Exception:
            last = None
        if last:
            return last
        time.sleep(0.2)
    fail(f"{what} (within {timeout} s; focused: {describe(focused())})")


def focus_is(name, role=None, timeout=10.0):
    def check():
        node = focused()
        if node is not None and node.name == name and (role is None or node.getRoleName() == role):
            return node
        return None
    node = wait_for(f"the focus on {name!r}", check, timeout)
    on_screen(node)
    return node


def window_extents():
    win = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Quillar$"],
                         capture_output=True, text=True).stdout.split()
    best = None
    for w in win:
        geo = subprocess.run(["xdotool", "getwindowgeometry", "--shell", w],
                             capture_output=True, text=True).stdout
        v = dict(line.split("=", 1) for line in geo.split())
        area = int(v["WIDTH"]) * int(v["HEIGHT"])
        if best is None or area > best[0]:
            best = (area, w, int(v["X"]), int(v["Y"]), int(v["WIDTH"]), int(v["HEIGHT"]))
    if best is None:
        fail("no Quillar window")
    return best[1:]


def on_screen(node):
    """The control shows, inside the window."""
    if not ui.showing(node):
        fail(f"{describe(node)} has the focus but does not show")
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    _, x, y, w, h = window_extents()
    cx, cy = e.x + e.width / 2, e.y + e.height / 2
    if not (x <= cx <= x + w and y <= cy <= y + h):
        fail(f"{describe(node)} has the focus at {e.x},{e.y} outside the window {x},{y} {w}x{h}")


def showing(name, role=None, timeout=20.0):
    return wait_for(f"{name!r} showing", lambda: ui.find(name, role), timeout)


def gone(name, role=None, timeout=20.0):
    wait_for(f"{name!r} gone", lambda: ui.find(name, role) is None, timeout)


def tab_to(name, role=None, limit=30, back=False):
    """Tab (or Shift+Tab) until `name` has the focus."""
    for _ in range(limit):
        node = focused()
        if node is not None and node.name == name and (role is None or node.getRoleName() == role):
            on_screen(node)
            return node
        key("shift+Tab" if back else "Tab")
        time.sleep(0.25)
    fail(f"Tab never reached {name!r}")


def press_until(k, name, limit=12):
    for _ in range(limit):
        node = focused()
        if node is not None and node.name == name:
            on_screen(node)
            return node
        key(k)
        time.sleep(0.3)
    fail(f"{k} never reached {name!r}")


def parent_name(node):
    try:
        return node.parent.name
    except Exception:
        return None


def get(path):
    with urllib.request.urlopen(ORIGIN + path, timeout=10) as reply:
        return json.load(reply)


def seconds(text):
    """The position in "m:ss / m:ss" (or h:mm:ss)."""
    first = text.split("/")[0].strip()
    parts = [int(p) for p in first.split(":")]
    value = 0
    for p in parts:
        value = value * 60 + p
    return value


def position():
    node = None
    for n in nodes():
        try:
            if n.getRoleName() in ("label", "static") and re.match(r"^\d+:\d\d(:\d\d)? / ", n.name or ""):
                node = n
        except Exception:
            continue
    return None if node is None else seconds(node.name)


def playing(channel):
    """The channel list, opened by keyboard, marks `channel` as the one playing,
    and the keyboard starts on it."""
    tab_to("Channels", limit=20)
    key("Return")
    wait_for(f"{channel!r} marked as playing", lambda: ui.find(channel, "list item") is not None
             and ui.find(channel, "list item").getState().contains(pyatspi.STATE_SELECTED), timeout=30)
    focus_is(channel, "list item")
    # Closed by its own Close button (Shift+Tab stays inside the sheet).
    tab_to("Close", "push button", back=True, limit=5)
    key("Return")
    gone(channel, "list item", timeout=10)


def main():
    global step_name
    step("the window")
    showing("Full screen (F11)", timeout=60)
    wid, x, y, w, h = window_extents()
    # Keys go to the window with the input focus; the pointer stays out of the way.
    subprocess.run(["xdotool", "mousemove", "0", "0"], check=True)
    subprocess.run(["xdotool", "windowfocus", "--sync", wid], check=True)
    showing("New on Quillar", timeout=60)

    step("sign in")
    tab_to("Play", "push button")
    key("Up")
    focus_is("User account")
    key("Return")
    focus_is("Sign in or register")
    key("Return")
    focus_is("Email address")
    typed("demo@quillar.local")
    key("Tab")
    wait_for("the password field focused",
             lambda: focused() is not None and focused().getRoleName() == "password text")
    typed("quillar-demo")
    key("Return")
    gone("Email address", timeout=30)
    showing("New on Quillar", timeout=30)

    step("to the third rail")
    tab_to("Play", "push button")
    key("Down")
    node = wait_for("a card of the first rail focused",
                    lambda: focused() if parent_name(focused()) == "New on Quillar" else None)
    key("Down")
    wait_for("a card of the second rail focused",
             lambda: focused() if parent_name(focused()) == "Binge-worthy series" else None)
    key("Down")
    node = wait_for("a card of \"Trending now\" focused",
                    lambda: focused() if parent_name(focused()) == "Trending now" else None)
    on_screen(node)
    key("Right")
    node = wait_for("the next card of \"Trending now\" focused",
                    lambda: focused() if parent_name(focused()) == "Trending now"
                    and focused().name != node.name else None)
    on_screen(node)
    movie = node.name
    print(f"   movie: {movie}")

    step("open the movie")
    key("Return")
    showing("Cast & crew", timeout=30)
    showing(movie, "label")
    tab_to("Play", "push button")

    step("play it")
    key("Return")
    showing("Audio tracks", timeout=60)
    wait_for("the picture moving", lambda: (position() or 0) >= 2, timeout=60)

    step("pause")
    key("space")
    showing("Play", "push button", timeout=10)  # the play/pause button now offers Play
    paused_at = position()
    time.sleep(1.5)
    if position() != paused_at:
        fail(f"still moving after the pause ({paused_at} -> {position()})")

    step("seek")
    key("Right")
    wait_for("the position 10 s further", lambda: position() >= paused_at + 8, timeout=15)

    step("choose an audio track")
    tab_to("Audio tracks", limit=20)
    key("Return")
    showing("Spanish", timeout=10)
    wait_for("a track row focused",
             lambda: focused() if focused() is not None and focused().getRoleName() == "list item" else None)
    press_until("Down", "Spanish")
    key("Return")
    gone("Spanish", timeout=10)
    # Opened again, the sheet shows the choice: its row is the selected one.
    tab_to("Audio tracks", limit=20)
    key("Return")
    row = showing("Spanish", timeout=10)
    wait_for("Spanish marked as the current track",
             lambda: ui.find("Spanish", "list item").getState().contains(pyatspi.STATE_SELECTED))
    if ui.find("Off", "list item").getState().contains(pyatspi.STATE_SELECTED):
        fail("Off is still marked as the current track")
    # Closed again by choosing the same row.
    press_until("Down", "Spanish")
    key("Return")
    gone("Spanish", timeout=10)

    step("back to the title")
    key("alt+Left")
    gone("Audio tracks", timeout=20)
    showing(movie, "label", timeout=20)

    step("back home")
    key("BackSpace")
    showing("Trending now", timeout=20)  # the page kept its place, the third rail in view
    gone("Cast & crew", timeout=20)

    step("to Live TV")
    # From wherever the focus came back to: Left into the side rail, then along it.
    node = focused()
    if node is None:
        tab_to("Play", "push button")
    press_until("Left", "Home", limit=20)
    press_until("Down", "Live TV")
    key("Return")
    channels = get("/api/v1/live-tv?page=1&per_page=30")["data"]
    first = channels[0]["name"]
    showing(first, timeout=30)
    key("Right")
    node = wait_for("a channel focused",
                    lambda: focused() if focused() is not None and focused().name in
                    [c["name"] for c in channels] else None)
    channel = node.name
    print(f"   channel: {channel}")

    step("play the channel")
    key("Return")
    showing("Next channel", timeout=30)
    playing(channel)

    step("zap twice")
    names = [c["name"] for c in channels]
    for hop in (1, 2):
        key("Page_Up")
        playing(names[(names.index(channel) + hop) % len(names)])

    step("back")
    key("alt+Left")
    gone("Next channel", timeout=20)
    showing(first, timeout=20)
    print("journey done")


if __name__ == "__main__":
    main()
