#!/usr/bin/env python3
"""Quillar's benchmarks: each figure beside its floor, measured in the same run.

Run through scripts/bench, which builds what is needed and gives this script a
throw-away home folder inside its own D-Bus session. It starts Xvfb with a
window manager, an unlocked credential store and the local service with its
realistic media, signs a profile in, warms it with one start, and then runs
every selected figure RUNS times, alternating Quillar and its floor (which one
goes first alternates too). It prints one table: median, min and max of each,
and the ratio of the medians. To judge a change to start-up, `--against BUILD`
adds a third side to P1 and P2: Quillar of another build folder (say, the same
tree without the change), started in turn with the other two in every run.

Quillar writes the instants it is measured by to the logging category
"quillar.bench" (off unless QT_LOGGING_RULES turns it on), as
"quillar.bench: mark <what> at=<CLOCK_MONOTONIC s> cpu=<process CPU s>".
"""

import argparse
import hashlib
import json
import os
import random
import re
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

FIGURES = ["P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8", "P9", "P10", "P11"]
MARK = re.compile(r"quillar\.bench: mark (.+?) at=([0-9.]+) cpu=([0-9.]+)")
CLK_TCK = os.sysconf("SC_CLK_TCK")
PAGE = os.sysconf("SC_PAGE_SIZE")


def log(*parts):
    print("bench:", *parts, file=sys.stderr, flush=True)


# --- processes -------------------------------------------------------------------------------


class Proc:
    """A child whose standard error is read line by line on a thread."""

    def __init__(self, argv, env=None, stdin=None, merge=False):
        self.argv = argv
        self.started = time.monotonic()
        # With merge, standard output is read too (mpv writes its log there).
        self.p = subprocess.Popen(argv, env=env, stdin=stdin,
                                  stdout=subprocess.PIPE if merge else subprocess.DEVNULL,
                                  stderr=subprocess.STDOUT if merge else subprocess.PIPE,
                                  text=True, errors="replace", start_new_session=True)
        self.stream = self.p.stdout if merge else self.p.stderr
        self.lines = []
        self.line_times = []  # when the driver read each line (time.monotonic())
        self.marks = {}  # what -> (at, cpu, when the driver read it), the first of each
        self.events = []  # every instant in order: (what, at)
        self.cpu_events = []  # the same with the process's CPU time: (what, cpu)
        self.cond = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.stream:
            with self.cond:
                self.lines.append(line.rstrip("\n"))
                self.line_times.append(time.monotonic())
                m = MARK.search(line)
                if m:
                    self.events.append((m.group(1), float(m.group(2))))
                    self.cpu_events.append((m.group(1), float(m.group(3))))
                if m and m.group(1) not in self.marks:
                    self.marks[m.group(1)] = (float(m.group(2)), float(m.group(3)),
                                              time.monotonic())
                self.cond.notify_all()
        with self.cond:
            self.cond.notify_all()

    def wait_for(self, predicate, timeout):
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                found = predicate(self)
                if found:
                    return found
                left = deadline - time.monotonic()
                if left <= 0 or (self.p.poll() is not None and not predicate(self)):
                    return None
                self.cond.wait(min(left, 0.2))

    def mark(self, what, timeout):
        return self.wait_for(lambda s: s.marks.get(what), timeout)

    def line(self, pattern, timeout):
        rx = re.compile(pattern)

        def find(s):
            for l in s.lines:
                m = rx.search(l)
                if m:
                    return m
            return None

        return self.wait_for(find, timeout)

    def stop(self):
        if self.p.poll() is None:
            try:
                os.killpg(self.p.pid, signal.SIGTERM)
                self.p.wait(10)
            except (subprocess.TimeoutExpired, ProcessLookupError):
                try:
                    os.killpg(self.p.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                self.p.wait()

    def tail(self, n=15):
        return "\n".join(self.lines[-n:])


def proc_cpu(pid):
    """User plus system CPU seconds of a live process."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLK_TCK


def proc_file_memory(pid):
    """Resident memory in MiB of each file the process maps (shared libraries, fonts, data)."""
    files = {}
    name = None
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            head = line.split(maxsplit=5)
            if "-" in head[0] and not head[0].endswith(":"):
                # A mapping's first line: address range, permissions, offset, device, inode, path.
                # Only files on disk count; anonymous and special mappings ([heap], memfd, shared
                # memory segments, devices, deleted files) are the process's own.
                path = head[5].strip() if len(head) > 5 else ""
                own = (not path.startswith("/") or path.endswith("(deleted)")
                       or path.startswith(("/SYSV", "/memfd:", "/dev/")))
                name = None if own else path
            elif name is not None and head[0] == "Rss:":
                files[name] = files.get(name, 0.0) + int(head[1]) / 1024
    return files


# The plug-in of the bench's scripts (bench/script/): mapped into Quillar only for the bench, so
# it is not counted as Quillar's (its libraries, its resident pages).
BENCH_PLUGIN = "quillar-bench-script.so"


def proc_memory(pid):
    """Resident, peak resident and anonymous memory in MiB, threads, shared libraries; the
    bench's own plug-in left out."""
    status = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            status[key] = value.strip()

    def mib(key):
        return int(status.get(key, "0 kB").split()[0]) / 1024

    libs = set()
    with open(f"/proc/{pid}/maps") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 6 and ".so" in parts[5] and not parts[5].endswith(BENCH_PLUGIN):
                libs.add(parts[5])
    plugin = sum(size for path, size in proc_file_memory(pid).items()
                 if path.endswith(BENCH_PLUGIN))
    return {"rss": mib("VmRSS") - plugin, "peak": mib("VmHWM") - plugin, "anon": mib("RssAnon"),
            "threads": int(status.get("Threads", "0")), "libs": len(libs)}


# --- environment -----------------------------------------------------------------------------


class Bench:
    def __init__(self, args):
        self.args = args
        self.build = os.path.abspath(args.build)
        self.root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        self.tmp = tempfile.mkdtemp(prefix="quillar-bench.")
        self.procs = []
        self.env = dict(os.environ)
        self.quillar = os.path.join(self.build, "src/launcher/Quillar")
        # Whether Quillar draws in software here (no graphics processor); read at the warm start.
        self.software = False
        self.floor = os.path.join(self.build, "bin/quillar-bench-floor")

    def keep(self, proc):
        self.procs.append(proc)
        return proc

    def close(self):
        for p in reversed(self.procs):
            p.stop()

    def start_keyring(self):
        keyring = self.keep(Proc(["gnome-keyring-daemon", "--foreground", "--unlock",
                                  "--components=secrets"], stdin=subprocess.PIPE))
        keyring.p.stdin.write("quillar-bench-keyring")
        keyring.p.stdin.close()
        for _ in range(100):
            r = subprocess.run(["dbus-send", "--session", "--print-reply",
                                "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                "org.freedesktop.DBus.NameHasOwner",
                                "string:org.freedesktop.secrets"],
                               capture_output=True, text=True)
            if "boolean true" in r.stdout:
                return
            time.sleep(0.1)
        raise SystemExit("bench: the credential store did not start")

    def start_display(self):
        # A display number of our own, well away from the ones test runs pick.
        for _ in range(20):
            number = str(random.randint(300, 900))
            if os.path.exists(f"/tmp/.X11-unix/X{number}"):
                continue
            r, w = os.pipe()
            # mpv's software EGL sends each picture as an 8 MiB PutImage request, and the server
            # grows its request buffer for it and frees it after. glibc serves blocks that size
            # with fresh mappings unless a larger block was freed before in the server's life,
            # which raises its threshold: then they come from the heap. With fresh mappings the
            # server page-faults through every picture (a core's worth at 30 frames a second)
            # and mpv, waiting for it, drops half its frames; which of the two a run gets
            # depends on what the display has served before. Fixed thresholds give every run
            # the server's settled state. Qt's GLX hands its pictures over in shared
            # memory, so this changes nothing for Quillar.
            xvfb_env = dict(self.env, MALLOC_MMAP_THRESHOLD_=str(32 << 20),
                            MALLOC_TRIM_THRESHOLD_=str(128 << 20))
            xvfb = subprocess.Popen(["Xvfb", ":" + number, "-displayfd", str(w), "-screen", "0",
                                     "1920x1080x24", "-nolisten", "tcp"], pass_fds=(w,),
                                    env=xvfb_env, stderr=subprocess.DEVNULL,
                                    start_new_session=True)
            os.close(w)
            # Read up to the end of the line: Xvfb writes the number and the newline apart,
            # and exits when the pipe is closed before the newline is written.
            ready = b""
            while not ready.endswith(b"\n"):
                chunk = os.read(r, 64)
                if not chunk:
                    break
                ready += chunk
            ready = ready.decode().strip()
            os.close(r)
            if ready == number and xvfb.poll() is None:
                break
            xvfb.wait()
        else:
            raise SystemExit("bench: no X display could be started")
        self.procs.append(_Wrapped(xvfb))
        self.display_pid = xvfb.pid
        self.env["DISPLAY"] = ":" + number
        # Full screen needs a window manager, as on a desktop.
        self.keep(Proc(["openbox", "--sm-disable"], env=self.env))
        time.sleep(0.5)

    def start_service(self):
        data = self.args.service_data or os.path.join(self.build, "bench-data")
        os.makedirs(data, exist_ok=True)
        service = self.keep(Proc([os.path.join(self.build, "bin/quillar-server"), "--port", "0",
                                  "--data-dir", data, "--media-profile", "realistic",
                                  "--poll-steps", "0"], env=self.env))
        # The port it picked is read from the sockets it listens on.
        self.origin = None
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and self.origin is None:
            for pid_port in _listening_ports(service.p.pid):
                self.origin = f"http://127.0.0.1:{pid_port}"
            time.sleep(0.2)
        if self.origin is None:
            raise SystemExit("bench: the local service did not start:\n" + service.tail())
        log("service at", self.origin, "- waiting for its realistic media")
        deadline = time.monotonic() + 1800
        while time.monotonic() < deadline:
            if self.api("GET", "/api/v1/health").get("media_ready"):
                break
            time.sleep(2)
        else:
            raise SystemExit("bench: the realistic media was not made in time")

    def api(self, method, path, body=None, token=None):
        req = urllib.request.Request(self.origin + path, method=method,
                                     data=json.dumps(body).encode() if body else None)
        req.add_header("Content-Type", "application/json")
        if token:
            req.add_header("Authorization", "Bearer " + token)
        with urllib.request.urlopen(req, timeout=30) as reply:
            return json.load(reply)

    def sign_in(self):
        reply = self.api("POST", "/api/v1/auth/login",
                         {"email": "demo@quillar.local", "password": "quillar-demo"})
        self.token = reply["token"]
        self.user_id = str((reply.get("user") or {}).get("id", ""))
        r = subprocess.run([os.path.join(self.build, "bin/quillar-bench-profile")],
                           input=self.token + "\n", text=True, env=self.env,
                           capture_output=True)
        if r.returncode != 0:
            raise SystemExit("bench: the profile could not be signed in: " + r.stderr)
        movies = self.api("GET", "/api/v1/movies?per_page=1")["data"]
        self.movie_id = str(movies[0]["id"])

    def app_env(self, script=None, build=None):
        env = dict(self.env)
        env["QT_LOGGING_RULES"] = "quillar.bench.info=true"
        env["QUILLAR_SERVICE_ORIGIN"] = self.origin
        env.pop("QUILLAR_BENCH_SCRIPT", None)
        env.pop("QUILLAR_BENCH_PLUGIN", None)
        if script:
            # The scripts are a plug-in of the build whose Quillar runs (bench/script/).
            env["QUILLAR_BENCH_SCRIPT"] = script
            env["QUILLAR_BENCH_PLUGIN"] = os.path.join(build or self.build,
                                                       "bin/quillar-bench-script.so")
        return env

    def quillar_env(self, script=None, build=None):
        env = self.app_env(script, build)
        if self.args.preload_libmpv:
            # As the app was before libmpv became lazy: loaded with the program.
            env["LD_PRELOAD"] = "libmpv.so.2"
        return env

    def run_quillar(self, script=None, graphics=None):
        """Quillar, with a bench script; `graphics` ("software" or "opengl") sets how it
        draws (QUILLAR_GRAPHICS), else it decides as on the machine."""
        env = self.quillar_env(script)
        if graphics:
            env["QUILLAR_GRAPHICS"] = graphics
        # For a crash in a bench script: Quillar under gdb, its stacks in the log.
        if os.environ.get("QUILLAR_BENCH_GDB"):
            return Proc(["gdb", "-batch", "-ex", "run", "-ex", "thread apply all bt 25",
                         self.quillar], env=env, merge=True)
        return Proc([self.quillar], env=env)

    def run_floor(self, *args):
        return Proc([self.floor, *args], env=self.app_env())

    def run_against(self, script=None):
        """Quillar of the build given with --against, in the same set-up as this build's."""
        against = os.path.abspath(self.args.against)
        return Proc([os.path.join(against, "src/launcher/Quillar")],
                    env=self.quillar_env(script, against))

    def warm(self):
        """One start that fills the image cache and checks the profile is signed in."""
        app = self.run_quillar()
        try:
            if not app.mark("first home frame", 60):
                raise SystemExit("bench: Quillar did not draw its home page:\n" + app.tail())
            self.software = "drawn in software" in app.marks
            log("Quillar draws " + ("in software (no graphics processor)" if self.software
                                    else "with OpenGL"))
            time.sleep(4)
        finally:
            app.stop()


class _Wrapped:
    def __init__(self, p):
        self.p = p

    def stop(self):
        if self.p.poll() is None:
            self.p.terminate()
            self.p.wait()


def _listening_ports(pid):
    """TCP ports the process listens on (from /proc, no tools needed)."""
    inodes = set()
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
            if target.startswith("socket:["):
                inodes.add(target[8:-1])
    except OSError:
        return []
    ports = []
    with open("/proc/net/tcp") as f:
        next(f)
        for line in f:
            parts = line.split()
            if parts[3] == "0A" and parts[9] in inodes:
                ports.append(int(parts[1].split(":")[1], 16))
    return ports


# --- figures ---------------------------------------------------------------------------------


class Table:
    def __init__(self):
        self.rows = []

    def add(self, figure, what, unit, ours, floor, goal=""):
        self.rows.append((figure, what, unit, ours, floor, goal))

    def note(self, figure, what, text):
        self.rows.append((figure, what, "", None, None, text))

    @staticmethod
    def _cell(values):
        if not values:
            return "-"
        return (f"{statistics.median(values):.3g} "
                f"({min(values):.3g}-{max(values):.3g})")

    def render(self):
        header = ("fig", "figure", "unit", "Quillar median (min-max)", "floor median (min-max)",
                  "ratio", "goal")
        lines = [header]
        for figure, what, unit, ours, floor, goal in self.rows:
            if ours is None:
                lines.append((figure, what, unit, goal, "", "", ""))
                continue
            ratio = "-"
            if ours and floor and statistics.median(floor) > 0:
                ratio = f"{statistics.median(ours) / statistics.median(floor):.2f}x"
            lines.append((figure, what, unit, self._cell(ours), self._cell(floor), ratio, goal))
        widths = [max(len(str(l[i])) for l in lines) for i in range(len(header))]
        out = []
        for n, l in enumerate(lines):
            out.append("| " + " | ".join(str(c).ljust(widths[i]) for i, c in enumerate(l))
                       + " |")
            if n == 0:
                out.append("|" + "|".join("-" * (w + 2) for w in widths) + "|")
        return "\n".join(out)


def cheapest(sides, key):
    """Of a floor's ways of drawing ({name: figures}), the one whose median of `key` is lowest:
    (name, figures). A goal row compares with the floor drawn its fastest (cheapest) way on the
    machine, whichever way Quillar draws; the other ways keep rows of their own."""
    drawn = [(name, into) for name, into in sides.items() if into.get(key)]
    if not drawn:
        name, into = next(iter(sides.items()))
        return name, into
    return min(drawn, key=lambda side: statistics.median(side[1][key]))


def add_each_floor(table, figure, what, unit, ours, sides, key):
    """One row per way the floor draws, each against Quillar's same figure."""
    for name, into in sides.items():
        table.add(figure, f"  ({what}, against the {name})", unit, ours[key], into[key])


def credential_store_reads(bench, count):
    """Seconds of `secret-tool lookup` of an item in the same credential store, as a whole
    process (its own start counted): the floor of the session restore's token read."""
    subprocess.run(["secret-tool", "store", "--label=quillar-bench floor", "quillar-bench",
                    "floor"], input="floor", text=True, env=bench.env, check=True,
                   capture_output=True)
    spans = []
    for _ in range(count):
        start = time.monotonic()
        subprocess.run(["secret-tool", "lookup", "quillar-bench", "floor"], env=bench.env,
                       capture_output=True, check=True)
        spans.append(time.monotonic() - start)
    return spans


def loopback_requests(bench, count):
    """Seconds of the session check's request (GET /auth/me) made from here, each on a new
    connection: the floor of the restore's loopback request."""
    spans = []
    for _ in range(count):
        start = time.monotonic()
        bench.api("GET", "/api/v1/auth/me", token=bench.token)
        spans.append(time.monotonic() - start)
    return spans


# The steps of Quillar's start-up, each from one instant to the next, with the floor of each
# where one is measured (the credential store's read, the loopback request).
STARTUP_STEPS = [("session restore begins", "token read"), ("token read", "user checked"),
                 ("user checked", "session restored"), ("session restored", "home asked"),
                 ("home asked", "home page made"), ("home page made", "first home frame")]


def startup_and_memory(bench, table, runs, figures):
    """P1 and P2: alternating starts of Quillar and the floor on the home page."""
    with_details = "P2" in figures
    ours = {k: [] for k in ("start", "cpu", "cpu5", "peak", "rss", "anon", "threads", "libs",
                            "growth")}
    floor = {k: [] for k in ours}
    # The floor drawn both ways takes a turn in every run: with OpenGL (on a machine without a
    # graphics processor, Mesa's emulation) and with Qt Quick's software renderer. The goal rows
    # compare with the faster of the two.
    floor_sw = {k: [] for k in ours}
    floors = {"floor on OpenGL": floor, "floor in software": floor_sw}
    # With --against, Quillar of another build takes its turn in every run as well.
    theirs = {k: [] for k in ours}
    settle = bench.args.settle
    # Where Quillar's start-up time goes: its instants, from the process start.
    steps = ["main", "application made", "window loaded", "start-up begins",
             "session restore begins", "preferences read", "token read", "user checked",
             "session restored", "home asked", "home page made"]
    instants = {s: [] for s in steps}
    their_instants = {s: [] for s in steps}
    # The floor writes the first three too, so those rows have a floor column.
    floor_instants = {s: [] for s in steps}
    floor_sw_instants = {s: [] for s in steps}
    # Quillar's instants of each run (None where one was not written), for the steps' spans.
    step_instants = {s: [] for step in STARTUP_STEPS for s in step}
    turns = ["quillar", "floor", "floor-sw"] + (["against"] if bench.args.against else [])
    for n in range(runs):
        # Who goes first rotates, so no side always starts on a machine the other just warmed.
        order = turns[n % len(turns):] + turns[:n % len(turns)]
        if len(turns) == 2 and n % 2 == 1:
            order = ["floor", "quillar"]
        for who in order:
            script = f"details:{bench.args.details}:{int(settle * 1000)}"
            if who == "quillar":
                app = bench.run_quillar(script if with_details else None)
                into = ours
            elif who == "against":
                app = bench.run_against(script if with_details else None)
                into = theirs
            elif who == "floor-sw":
                app = bench.run_floor("--software")
                into = floor_sw
            else:
                app = bench.run_floor()
                into = floor
            try:
                first = app.mark("first home frame", 60)
                if not first:
                    raise SystemExit(f"bench: {who} drew no home page:\n" + app.tail())
                into["start"].append(first[0] - app.started)
                into["cpu"].append(first[1])
                into_instants = {"quillar": instants, "against": their_instants,
                                 "floor": floor_instants,
                                 "floor-sw": floor_sw_instants}.get(who, {})
                for s in into_instants:
                    if s in app.marks:
                        into_instants[s].append(app.marks[s][0] - app.started)
                if who == "quillar":
                    for s in step_instants:
                        step_instants[s].append(app.marks[s][0] if s in app.marks else None)
                if who in ("quillar", "against") and with_details:
                    # The script waits for the page to settle before it opens details.
                    if not app.mark("details start", settle + 30):
                        raise SystemExit("bench: the details script did not start:\n"
                                         + app.tail())
                else:
                    time.sleep(max(0.0, first[2] + settle - time.monotonic()))
                mem = proc_memory(app.p.pid)
                into["cpu5"].append(proc_cpu(app.p.pid) - first[1])
                for k in ("peak", "rss", "anon", "threads", "libs"):
                    into[k].append(mem[k])
                if who in ("quillar", "against") and with_details:
                    if not app.mark("details closed", 20 * bench.args.details + 60):
                        raise SystemExit("bench: the details script did not end:\n"
                                         + app.tail())
                    time.sleep(2)
                    after = proc_memory(app.p.pid)["rss"]
                    into["growth"].append(100.0 * (after - mem["rss"]) / mem["rss"])
            finally:
                app.stop()
        log(f"P1/P2 run {n + 1}/{runs}: Quillar {ours['start'][-1]:.3f} s "
            f"{ours['rss'][-1]:.0f} MiB, floor {floor['start'][-1]:.3f} s "
            f"{floor['rss'][-1]:.0f} MiB"
            + f", floor in software {floor_sw['start'][-1]:.3f} s "
              f"{floor_sw['rss'][-1]:.0f} MiB"
            + (f", against {theirs['start'][-1]:.3f} s {theirs['rss'][-1]:.0f} MiB"
               if bench.args.against else ""))
    if "P1" in figures:
        name, fastest = cheapest(floors, "start")
        table.add("P1", f"start-up to first home frame (the {name})", "s", ours["start"],
                  fastest["start"], "<= 1.5x")
        table.add("P1", "CPU before first frame", "CPU-s", ours["cpu"], fastest["cpu"])
        table.add("P1", f"CPU in the next {settle:g} s", "CPU-s", ours["cpu5"], fastest["cpu5"])
        fastest_instants = floor_sw_instants if fastest is floor_sw else floor_instants
        for s in steps:
            table.add("P1", f"  (reaches \"{s}\")", "s", instants[s], fastest_instants[s])
        spans = {step: [] for step in STARTUP_STEPS}
        for step in STARTUP_STEPS:
            spans[step] = [b - a for a, b in zip(step_instants[step[0]], step_instants[step[1]])
                           if a is not None and b is not None]
        step_floors = {("session restore begins", "token read"): credential_store_reads(bench, 5),
                       ("token read", "user checked"): loopback_requests(bench, 5)}
        for step in STARTUP_STEPS:
            table.add("P1", f"  ({step[0]} to {step[1]})", "s", spans[step],
                      step_floors.get(step, []))
        table.note("P1", "  (floors of those: secret-tool lookup, a whole process; "
                   "GET /auth/me from the bench)", "")
        add_each_floor(table, "P1", "start-up", "s", ours, floors, "start")
        add_each_floor(table, "P1", "CPU before first frame", "CPU-s", ours, floors, "cpu")
        if bench.args.against:
            # The floor column holds the other build here: the ratio is this build's to it.
            table.add("P1", "start-up: this build / --against", "s", ours["start"],
                      theirs["start"])
            table.add("P1", "CPU before first frame: this / --against", "CPU-s", ours["cpu"],
                      theirs["cpu"])
            table.add("P1", "  (--against against the floor)", "s", theirs["start"],
                      floor["start"])
            for s in steps:
                table.add("P1", f"  (\"{s}\": this / --against)", "s", instants[s],
                          their_instants[s])
    if "P2" in figures:
        name, cheapest_peak = cheapest(floors, "peak")
        table.add("P2", f"peak resident memory (the {name})", "MiB", ours["peak"],
                  cheapest_peak["peak"], "<= 1.3x")
        name, cheapest_rss = cheapest(floors, "rss")
        table.add("P2", f"settled resident memory ({settle:g} s; the {name})", "MiB",
                  ours["rss"], cheapest_rss["rss"], "<= 1.3x")
        table.add("P2", "anonymous memory", "MiB", ours["anon"], cheapest_rss["anon"])
        table.add("P2", "threads", "", ours["threads"], cheapest_rss["threads"])
        table.add("P2", "shared libraries loaded", "", ours["libs"], cheapest_rss["libs"])
        add_each_floor(table, "P2", "peak", "MiB", ours, floors, "peak")
        add_each_floor(table, "P2", "settled", "MiB", ours, floors, "rss")
        table.add("P2", f"growth after {bench.args.details} detail pages", "%",
                  ours["growth"], [], "< 10%")
        if bench.args.against:
            table.add("P2", "settled resident memory: this / --against", "MiB", ours["rss"],
                      theirs["rss"])
            table.add("P2", "shared libraries: this / --against", "", ours["libs"],
                      theirs["libs"])


def mpv_config(bench):
    """An mpv configuration file that sends the service token (kept off the command line)."""
    path = os.path.join(bench.tmp, "mpv-auth.conf")
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "w") as f:
        f.write(f"http-header-fields=Authorization: Bearer {bench.token}\n")
    return path


def mpv_command(bench, url):
    """mpv opening `url` the way Quillar's engine does."""
    # The decoding and drawing options Quillar's engine uses (software decoding, OpenGL, the
    # same scalers), in full screen; mpv's own scripts and on-screen controller off, as in the
    # app. --gpu-sw: Mesa's software OpenGL, which mpv otherwise refuses.
    return ["mpv", "--no-config", f"--include={mpv_config(bench)}", "--fs", "--hwdec=no",
            "--vo=gpu", "--gpu-api=opengl", "--gpu-sw", "--load-scripts=no", "--ytdl=no",
            "--load-stats-overlay=no", "--load-osd-console=no", "--load-auto-profiles=no",
            "--osc=no", "--osd-level=0", "--cache=yes", "--scale=bilinear", "--dscale=bilinear",
            "--dither=no", "--correct-downscaling=no", "--linear-downscaling=no",
            "--sigmoid-upscaling=no", "--hdr-compute-peak=no", "--msg-time",
            "--msg-level=all=warn,cplayer=v", "--no-input-terminal", url]


def mpv_software(argv):
    """The same mpv command with its X11 output: it draws in software (swscale into shared
    memory) instead of OpenGL."""
    return [("--vo=x11" if a == "--vo=gpu" else a) for a in argv
            if a not in ("--gpu-api=opengl", "--gpu-sw")]


def movie_url(bench):
    """The playback address of the bench's movie from a new session (as Play asks for)."""
    session = bench.api("POST", "/api/v1/playback/sessions",
                        {"content_type": "movie", "content_id": int(bench.movie_id)},
                        token=bench.token)
    return bench.origin + session["playback_url"]


def mpv_time_to_picture(app):
    """Seconds from mpv opening its file to its first video frame (None if none came)."""
    # mpv's message times count from its initialisation, which, with its built-in scripts off
    # as in the app, it ends by opening the file (with scripts, once they have loaded).
    shown = app.line(r"\[\s*([0-9.]+)\] \[cplayer\] first video frame "
                     r"after restart shown", 60)
    if not shown:
        return None
    scripts = [line for line in app.lines if "[cplayer] Done loading scripts" in line]
    playing = re.search(r"\[\s*([0-9.]+)\]", scripts[0]) if scripts else None
    return float(shown.group(1)) - (float(playing.group(1)) if playing else 0.0)


def mpv_launch_to_picture(app):
    """Seconds from starting the mpv process to reading its first video frame's line (the
    whole launch: the program's start as well as the file's opening); None if none came."""
    rx = re.compile(r"\[cplayer\] first video frame after restart shown")
    if not app.line(rx.pattern, 60):
        return None
    with app.cond:
        for line, when in zip(app.lines, app.line_times):
            if rx.search(line):
                return when - app.started
    return None


def mpv_frames_drawn(sock):
    """Video frames mpv has drawn so far, asked over its IPC socket: the frames played less the
    ones its video output or decoder dropped for being late. None if it does not answer."""
    counts = {}
    try:
        with socket.socket(socket.AF_UNIX) as c:
            c.settimeout(5)
            c.connect(sock)
            f = c.makefile("rw")
            for n, name in enumerate(["estimated-frame-number", "frame-drop-count",
                                      "decoder-frame-drop-count"]):
                f.write(json.dumps({"command": ["get_property", name], "request_id": n}) + "\n")
                f.flush()
                while True:
                    reply = json.loads(f.readline())
                    if reply.get("request_id") == n:
                        break
                counts[name] = int(reply.get("data") or 0)
    except (OSError, ValueError):
        return None
    return (counts["estimated-frame-number"] - counts["frame-drop-count"]
            - counts["decoder-frame-drop-count"])


# Where Play's time to the first picture goes: the player screen made before the session is
# asked, the session, the engine's wait for its libraries and core, its open.
PLAY_STEPS = [("play asked", "session asked"), ("session asked", "playback address ready"),
              ("playback address ready", "engine wanted"), ("engine open", "file loaded"),
              ("file loaded", "first video frame")]


def playback(bench, table, runs, figures):
    """P3 and P4: time to picture and playback cost, Quillar against mpv."""
    url = movie_url(bench)
    # mpv answers how many frames it has drawn on a socket of its own.
    sock = os.path.join(bench.tmp, "mpv-ipc.sock")
    mpv_argv = mpv_command(bench, url)
    mpv_argv.insert(-1, f"--input-ipc-server={sock}")
    seconds = bench.args.play_seconds
    # Each frame a player shows is also work for the X server: the window's pictures reach it
    # through shared memory from Qt's GLX, but through the X socket from mpv's EGL (Mesa's
    # software EGL has no shared-memory path), so the server's CPU in the same seconds is
    # counted beside each player's own (see start_display for what that copy cost before the
    # server's allocator was settled). A player that cannot draw a frame in time drops it, so
    # CPU for the same seconds depends on how many frames each drew: the frames drawn and the
    # CPU per frame drawn are shown next to it.
    # "launch": Play to the first picture (Quillar, already running) or the whole launch of mpv
    # to its first picture.
    ours = {"ttp": [], "launch": [], "cpu": [], "peak": [], "frames": [], "per_frame": [],
            "with_x": [], "per_frame_x": []}
    theirs = {k: [] for k in ours}
    ours["steps"] = {step: [] for step in PLAY_STEPS}
    # mpv takes a turn with each of its ways of drawing: its OpenGL output (on a machine without
    # a graphics processor, Mesa's emulation) and its X11 output (swscale into shared memory).
    # The goal rows compare with the cheaper of the two.
    sw_argv = mpv_software(mpv_argv)
    mpv_sw = {k: [] for k in theirs}
    players = {"mpv --vo=gpu (OpenGL)": theirs, "mpv --vo=x11 (software)": mpv_sw}
    # Both floors in one process: the bare window's peak and mpv's, less what the two map from
    # the same files (Mesa, LLVM, the C and X libraries), which one process holds only once.
    both = []

    def add_frames(into, cpu, display_cpu, frames):
        into["with_x"].append(cpu + display_cpu)
        if frames is not None and frames > 0:
            into["frames"].append(frames)
            into["per_frame"].append(1000.0 * cpu / frames)
            into["per_frame_x"].append(1000.0 * (cpu + display_cpu) / frames)

    for n in range(runs):
        order = ["quillar", "mpv"] if n % 2 == 0 else ["mpv", "quillar"]
        order.insert(n % 3, "mpv-sw")
        for who in order:
            if who == "quillar":
                app = bench.run_quillar(f"play:{bench.movie_id}")
                try:
                    opened = app.mark("engine open", 90)
                    frame = app.mark("first video frame", 60)
                    if not opened or not frame:
                        raise SystemExit("bench: Quillar showed no video:\n" + app.tail())
                    ours["ttp"].append(frame[0] - opened[0])
                    if "play asked" in app.marks:
                        ours["launch"].append(frame[0] - app.marks["play asked"][0])
                    for start, end in PLAY_STEPS:
                        if start in app.marks and end in app.marks:
                            ours["steps"][(start, end)].append(app.marks[end][0]
                                                               - app.marks[start][0])
                    start_cpu = proc_cpu(app.p.pid)
                    start_display = proc_cpu(bench.display_pid)
                    start = time.monotonic()
                    time.sleep(seconds)
                    end = time.monotonic()
                    cpu = proc_cpu(app.p.pid) - start_cpu
                    display_cpu = proc_cpu(bench.display_pid) - start_display
                    ours["cpu"].append(cpu)
                    ours["peak"].append(proc_memory(app.p.pid)["peak"])
                    # The app writes an instant for every video frame it draws.
                    with app.cond:
                        drawn = sum(1 for what, at in app.events
                                    if what == "video frame" and start <= at < end)
                    add_frames(ours, cpu, display_cpu, drawn)
                finally:
                    app.stop()
            else:
                env = dict(bench.env)
                software = who == "mpv-sw"
                into = mpv_sw if software else theirs
                app = Proc(sw_argv if software else mpv_argv, env=env, merge=True)
                try:
                    ttp = mpv_time_to_picture(app)
                    if ttp is None:
                        raise SystemExit("bench: mpv showed no video:\n" + app.tail())
                    into["ttp"].append(ttp)
                    launch = mpv_launch_to_picture(app)
                    if launch is not None:
                        into["launch"].append(launch)
                    start_cpu = proc_cpu(app.p.pid)
                    start_display = proc_cpu(bench.display_pid)
                    start_frames = mpv_frames_drawn(sock)
                    time.sleep(seconds)
                    cpu = proc_cpu(app.p.pid) - start_cpu
                    display_cpu = proc_cpu(bench.display_pid) - start_display
                    end_frames = mpv_frames_drawn(sock)
                    into["cpu"].append(cpu)
                    into["peak"].append(proc_memory(app.p.pid)["peak"])
                    if not software:
                        mpv_files = proc_file_memory(app.p.pid)
                    add_frames(into, cpu, display_cpu,
                               None if start_frames is None or end_frames is None
                               else end_frames - start_frames)
                finally:
                    app.stop()
        if "P4" in figures:
            window = bench.run_floor("--fullscreen")
            try:
                if not window.mark("first home frame", 60):
                    raise SystemExit("bench: the floor window drew nothing:\n" + window.tail())
                time.sleep(2)
                window_peak = proc_memory(window.p.pid)["peak"]
                window_files = proc_file_memory(window.p.pid)
            finally:
                window.stop()
            common = sum(min(mib, mpv_files[path]) for path, mib in window_files.items()
                         if path in mpv_files)
            both.append(window_peak + theirs["peak"][-1] - common)
        log(f"P3/P4 run {n + 1}/{runs}: Quillar {ours['ttp'][-1]:.3f} s "
            f"{ours['cpu'][-1]:.1f} CPU-s {ours['frames'][-1] if ours['frames'] else '?'} frames, "
            f"mpv {theirs['ttp'][-1]:.3f} s {theirs['cpu'][-1]:.1f} CPU-s "
            f"{theirs['frames'][-1] if theirs['frames'] else '?'} frames"
            + (f", mpv in software {mpv_sw['cpu'][-1]:.1f} CPU-s {mpv_sw['peak'][-1]:.0f} MiB"
               if mpv_sw["cpu"] else "")
            + (f", window and mpv in one process {both[-1]:.0f} MiB" if both else ""))
    if "P3" in figures:
        name, fastest = cheapest(players, "launch")
        table.add("P3", f"Play to first picture, against the whole launch of {name}", "s",
                  ours["launch"], fastest["launch"], "<= 0.75x")
        add_each_floor(table, "P3", "Play to first picture", "s", ours, players, "launch")
        for start, end in PLAY_STEPS:
            table.add("P3", f"  ({start} to {end})", "s", ours["steps"][(start, end)], [])
        table.add("P3", "engine open to first video frame", "s", ours["ttp"], theirs["ttp"])
        table.add("P3", "  (against mpv drawing in software, --vo=x11)", "s", ours["ttp"],
                  mpv_sw["ttp"])
    if "P4" in figures:
        name, cheapest_cpu = cheapest(players, "cpu")
        table.add("P4", f"CPU for {seconds:g} s of 720p30, full screen ({name})", "CPU-s",
                  ours["cpu"], cheapest_cpu["cpu"], "<= 1.0x")
        name, cheapest_peak = cheapest(players, "peak")
        table.add("P4", f"peak resident memory while playing ({name})", "MiB", ours["peak"],
                  cheapest_peak["peak"], "<= 1.3x")
        table.add("P4", f"CPU for {seconds:g} s, against mpv --vo=gpu (OpenGL)", "CPU-s",
                  ours["cpu"], theirs["cpu"])
        table.add("P4", f"  (video frames drawn in those {seconds:g} s)", "", ours["frames"],
                  theirs["frames"])
        table.add("P4", "  (CPU per video frame drawn)", "ms", ours["per_frame"],
                  theirs["per_frame"])
        table.add("P4", "  (CPU with the X server's work for it)", "CPU-s", ours["with_x"],
                  theirs["with_x"])
        table.add("P4", "  (the same per video frame drawn)", "ms", ours["per_frame_x"],
                  theirs["per_frame_x"])
        table.add("P4", "peak resident memory, against mpv --vo=gpu (OpenGL)", "MiB",
                  ours["peak"], theirs["peak"])
        table.add("P4", "CPU, against mpv --vo=x11 (software)", "CPU-s", ours["cpu"],
                  mpv_sw["cpu"])
        table.add("P4", "  (its video frames drawn)", "", ours["frames"], mpv_sw["frames"])
        table.add("P4", "  (CPU with the X server's, against it)", "CPU-s", ours["with_x"],
                  mpv_sw["with_x"])
        table.add("P4", "peak resident memory, against mpv --vo=x11 (software)", "MiB",
                  ours["peak"], mpv_sw["peak"])
        table.add("P4", "  (against the bare window and mpv in one process)", "MiB",
                  ours["peak"], both)


def pairs(events, start, end):
    """Seconds from each `start` instant to the first `end` after it (before the next start);
    and how many starts had no end."""
    spans, missed, begun = [], 0, None
    for what, at in events:
        if what == start:
            if begun is not None:
                missed += 1
            begun = at
        elif what == end and begun is not None:
            spans.append(at - begun)
            begun = None
    if begun is not None:
        missed += 1
    return spans, missed


def wait_done(app, what, timeout, who):
    if not app.mark(what, timeout):
        ended = app.p.poll()
        raise SystemExit(f"bench: {who} did not reach \"{what}\""
                         + (f" (it ended with {ended})" if ended is not None else "")
                         + ":\n" + "\n".join(l for l in app.lines[-60:] if "ALSA" not in l))


# The steps of one zap, each from one instant the app writes to the next, every zap of every run.
ZAP_STEPS = [("key received", "address received"), ("address received", "player screen made"),
             ("engine wanted", "engine made"), ("key received", "engine open"),
             ("engine open", "file loaded"), ("file loaded", "first video frame")]


def live_zapping(bench, table, runs):
    """P5: a zap (Page Up in the live player) to the next channel's first frame, against a
    fresh mpv opening the same channels to their first frame."""
    country = bench.args.country
    channels = bench.api("GET", f"/api/v1/live-tv?country={country}&per_page=60&page=1")["data"]
    zaps = bench.args.zaps
    # Quillar starts on the first channel and zaps forward through the list; mpv opens the
    # channels it zaps to.
    urls = []
    for n in range(1, zaps + 1):
        channel = channels[n % len(channels)]
        reply = bench.api("POST", f"/api/v1/live-tv/{channel['id']}/playback",
                          {"stream_index": 0}, token=bench.token)
        urls.append(bench.origin + reply["playback_url"])
    dwell = int(bench.args.dwell * 1000)
    ours, theirs, every_ours, every_theirs = [], [], [], []
    steps = [[] for _ in ZAP_STEPS]
    cpu = []
    missed = 0
    for n in range(runs):
        order = ["quillar", "mpv"] if n % 2 == 0 else ["mpv", "quillar"]
        for who in order:
            if who == "quillar":
                app = bench.run_quillar(f"live:{country}:{zaps}:{dwell}")
                try:
                    wait_done(app, "zaps start", 120, "Quillar's live player")
                    wait_done(app, "zaps done", zaps * (25 + bench.args.dwell) + 30,
                              "Quillar's zapping")
                    spans, lost = pairs(app.events, "key received", "first video frame")
                    # Where a zap's time goes: before the new engine is opened (the channel's
                    # address asked of the service, the new player screen made) and after.
                    # The app's CPU time over each zap: less at the mercy of other work on
                    # the machine than the time it takes.
                    cpu += pairs(app.cpu_events, "key received", "first video frame")[0]
                    for (start, end), into in zip(ZAP_STEPS, steps):
                        into += pairs(app.events, start, end)[0]
                finally:
                    app.stop()
                if not spans:
                    raise SystemExit("bench: no zap of Quillar's showed a picture:\n"
                                     + app.tail())
                missed += lost
                every_ours += spans
                ours.append(statistics.median(spans))
            else:
                spans = []
                for url in urls:
                    app = Proc(mpv_command(bench, url), env=dict(bench.env), merge=True)
                    try:
                        ttp = mpv_time_to_picture(app)
                    finally:
                        app.stop()
                    if ttp is None:
                        raise SystemExit("bench: mpv showed no live video:\n" + app.tail())
                    spans.append(ttp)
                every_theirs += spans
                theirs.append(statistics.median(spans))
        log(f"P5 run {n + 1}/{runs}: Quillar {ours[-1]:.3f} s, mpv {theirs[-1]:.3f} s "
            f"(medians of {zaps})")
    # Each run gives the median of its zaps; the second row is every zap of every run.
    table.add("P5", "zap: key to next channel's first frame", "s", ours, theirs,
              "<1 s, <=1.2x")
    table.add("P5", f"  (all {len(every_ours)} zaps; mpv: {len(every_theirs)} opens)", "s",
              every_ours, every_theirs)
    table.add("P5", "  (Quillar's CPU from key to first frame)", "CPU-s", cpu, [])
    for (start, end), spans in zip(ZAP_STEPS, steps):
        if spans:
            table.add("P5", f"  ({start} to {end})", "s", spans, [])
    if missed:
        table.note("P5", "  zaps without a picture in 20 s", str(missed))


def archive_paging(bench, table, runs):
    """P6: Next page in the movie archive to the first frame with the new page's cards, against
    the floor program giving a grid of placeholder cards its next page."""
    pages, settle = bench.args.pages, int(bench.args.page_settle * 1000)
    ours, floor, every_ours, every_floor, made = [], [], [], [], []
    missed = 0
    for n in range(runs):
        order = ["quillar", "floor"] if n % 2 == 0 else ["floor", "quillar"]
        for who in order:
            if who == "quillar":
                app = bench.run_quillar(f"pages:{pages}:{settle}")
            else:
                app = Proc([bench.floor, "--pages", str(pages), str(settle)],
                           env=bench.app_env())
            try:
                wait_done(app, "pages start", 90, who)
                wait_done(app, "pages done", pages * (31 + bench.args.page_settle * 2) + 30,
                          f"{who}'s paging")
                spans, lost = pairs(app.events, "next page", "archive page drawn")
                cells = [int(m.group(1)) for m in
                         (re.search(r"page cards 30 made (\d+)", l) for l in app.lines) if m]
            finally:
                app.stop()
            if not spans:
                raise SystemExit(f"bench: {who} drew no next page:\n" + app.tail())
            if who == "quillar":
                missed += lost
                every_ours += spans
                ours.append(statistics.median(spans) * 1000)
                made += cells
            else:
                every_floor += spans
                floor.append(statistics.median(spans) * 1000)
        log(f"P6 run {n + 1}/{runs}: Quillar {ours[-1]:.1f} ms, floor {floor[-1]:.1f} ms "
            f"(medians of {pages})")
    # Each run gives the median of its pages; the second row is every page of every run.
    table.add("P6", "archive Next page to 30 cards drawn", "ms", ours, floor, "< 150 ms")
    table.add("P6", f"  (all {len(every_ours)} pages; floor: {len(every_floor)})", "ms",
              [s * 1000 for s in every_ours], [s * 1000 for s in every_floor])
    if made:
        table.add("P6", "  (grid cells made by that frame)", "", made, [])
    if missed:
        table.note("P6", "  pages not drawn in 30 s", str(missed))


def mpv_ask(sock, command, timeout=5):
    """Sends one command over mpv's IPC socket and answers its reply's data (None on error)."""
    try:
        with socket.socket(socket.AF_UNIX) as c:
            c.settimeout(timeout)
            c.connect(sock)
            f = c.makefile("rw")
            f.write(json.dumps({"command": command, "request_id": 1}) + "\n")
            f.flush()
            while True:
                reply = json.loads(f.readline())
                if reply.get("request_id") == 1:
                    return reply.get("data") if reply.get("error") == "success" else None
    except (OSError, ValueError):
        return None


# mpv's line for the first picture of a file and after each seek.
MPV_RESTART = "[cplayer] first video frame after restart shown"


def mpv_restarts(app):
    """The driver's reading times of mpv's restart lines so far."""
    with app.cond:
        return [when for line, when in zip(app.lines, app.line_times) if MPV_RESTART in line]


def mpv_seeks(bench, argv, sock, count, settle):
    """mpv seeking 10 s forward `count` times through its IPC socket: seconds from sending each
    seek to reading its first picture after it."""
    app = Proc(argv, env=dict(bench.env), merge=True)
    spans, missed = [], 0
    try:
        if mpv_time_to_picture(app) is None:
            raise SystemExit("bench: mpv showed no video:\n" + app.tail())
        for _ in range(count):
            time.sleep(settle)
            position = mpv_ask(sock, ["get_property", "time-pos"]) or 0.0
            duration = mpv_ask(sock, ["get_property", "duration"]) or 0.0
            if duration and position + 13 > duration:
                # As the app's script: back to the start first, not measured.
                before = len(mpv_restarts(app))
                mpv_ask(sock, ["seek", 1, "absolute"])
                app.wait_for(lambda a: len(mpv_restarts(a)) > before, 20)
                time.sleep(settle)
            before = len(mpv_restarts(app))
            sent = time.monotonic()
            mpv_ask(sock, ["seek", 10, "relative"])
            if app.wait_for(lambda a: len(mpv_restarts(a)) > before, 20):
                spans.append(mpv_restarts(app)[before] - sent)
            else:
                missed += 1
    finally:
        app.stop()
    return spans, missed


def steps_after(events, start):
    """For each `start` instant, the first instant of each other name after it and before the
    next start: a list of {what: at}, the start's own under its name."""
    steps = []
    for what, at in events:
        if what == start:
            steps.append({start: at})
        elif steps and what not in steps[-1]:
            steps[-1][what] = at
    return steps


def spans_between(steps, begin, end):
    """Seconds from `begin` to `end` in each step that has both."""
    return [step[end] - step[begin] for step in steps if begin in step and end in step]


def seeking(bench, table, runs):
    """P8: Right in the player (a key event to the window) to the first picture at the new
    position, against mpv seeking 10 s through its IPC socket to its first picture after it."""
    url = movie_url(bench)
    sock = os.path.join(bench.tmp, "mpv-seek.sock")
    gl_argv = mpv_command(bench, url)
    gl_argv.insert(-1, f"--input-ipc-server={sock}")
    sw_argv = mpv_software(gl_argv)
    count, settle = bench.args.seeks, bench.args.seek_settle
    ours = {"seek": [], "asked": [], "key": [], "all": []}
    mpv_gl = {"seek": [], "all": []}
    mpv_sw = {"seek": [], "all": []}
    players = {"mpv --vo=gpu (OpenGL)": mpv_gl, "mpv --vo=x11 (software)": mpv_sw}
    missed = 0
    turns = ["quillar", "mpv", "mpv-sw"]
    for n in range(runs):
        for who in turns[n % 3:] + turns[:n % 3]:
            if who == "quillar":
                app = bench.run_quillar(f"seek:{bench.movie_id}:{count}:{int(settle * 1000)}")
                try:
                    wait_done(app, "seeks start", 120, "Quillar's player")
                    wait_done(app, "seeks done", count * (45 + 2 * settle) + 30,
                              "Quillar's seeking")
                    with app.cond:
                        events = list(app.events)
                finally:
                    app.stop()
                # Each seek from the script's "right pressed" (its unmeasured seeks back come
                # after a seek's picture, before the next press, and are left out).
                steps = steps_after(events, "right pressed")
                spans = spans_between(steps, "key received", "first frame after the seek")
                if not spans:
                    raise SystemExit("bench: no seek of Quillar's showed a picture:\n"
                                     + app.tail())
                # Where a seek's time goes: the key's way to the controls, the engine's seek.
                ours["key"] += spans_between(steps, "right pressed", "key received")
                ours["asked"] += spans_between(steps, "seek asked", "first frame after the seek")
                missed += sum(1 for what, _ in events if what == "seek missed")
                ours["all"] += spans
                ours["seek"].append(statistics.median(spans) * 1000)
            else:
                into = mpv_sw if who == "mpv-sw" else mpv_gl
                spans, lost = mpv_seeks(bench, sw_argv if who == "mpv-sw" else gl_argv, sock,
                                        count, settle)
                if not spans:
                    raise SystemExit(f"bench: no seek of {who} showed a picture")
                missed += lost
                into["all"] += spans
                into["seek"].append(statistics.median(spans) * 1000)
        log(f"P8 run {n + 1}/{runs}: Quillar {ours['seek'][-1]:.0f} ms, mpv "
            f"{mpv_gl['seek'][-1]:.0f} ms, mpv --vo=x11 {mpv_sw['seek'][-1]:.0f} ms "
            f"(medians of {count})")
    name, fastest = cheapest(players, "seek")
    table.add("P8", f"seek: Right to first picture after it ({name})", "ms", ours["seek"],
              fastest["seek"], "<= 1.1x")
    add_each_floor(table, "P8", "seek", "ms", ours, players, "seek")
    table.add("P8", f"  (all {len(ours['all'])} seeks, against the same {name})", "ms",
              [s * 1000 for s in ours["all"]], [s * 1000 for s in fastest["all"]])
    table.add("P8", "  (key pressed to \"key received\")", "ms",
              [s * 1000 for s in ours["key"]], [])
    table.add("P8", "  (\"seek asked\" to first picture after it)", "ms",
              [s * 1000 for s in ours["asked"]], [])
    if missed:
        table.note("P8", "  seeks without a picture in 20 s", str(missed))


def step_frames(events):
    """Milliseconds from each "step key" to its "step drawn" (the k-th drawn belongs to the k-th
    key: each waits for the first frame after its press, in the order they were pressed)."""
    keys = [at for what, at in events if what == "step key"]
    drawn = [at for what, at in events if what == "step drawn"]
    return [1000.0 * (d - k) for k, d in zip(keys, drawn)]


def p95(values):
    return (statistics.quantiles(values, n=20, method="inclusive")[18] if len(values) > 1
            else values[0])


def scrolling(bench, table, runs):
    """P9: holding Right along the first home rail and Down through the movie archive's grid,
    each key step to the first frame after it, in both drawing modes, against the floor program
    doing the same over placeholder cards."""
    steps, interval = bench.args.scroll_steps, int(bench.args.scroll_interval * 1000)
    settle = 1000
    views = {"rail": "first home rail, holding Right", "grid": "archive grid, holding Down"}
    modes = ["software", "opengl"]
    figures = {(view, mode, who): {"median": [], "p95": [], "max": [], "all": []}
               for view in views for mode in modes for who in ("quillar", "floor")}
    for n in range(runs):
        for view in views:
            for mode in modes:
                order = ["quillar", "floor"] if n % 2 == 0 else ["floor", "quillar"]
                for who in order:
                    if who == "quillar":
                        app = bench.run_quillar(f"scroll:{view}:{steps}:{interval}:{settle}",
                                                graphics=mode)
                    else:
                        app = bench.run_floor(*(["--software"] if mode == "software" else []),
                                              "--scroll", view, str(steps), str(interval),
                                              str(settle))
                    try:
                        wait_done(app, "scroll start", 90, f"{who} ({view}, {mode})")
                        wait_done(app, "scroll done", steps * interval / 1000 + 60,
                                  f"{who}'s scrolling ({view}, {mode})")
                        with app.cond:
                            events = list(app.events)
                    finally:
                        app.stop()
                    frames = step_frames(events)
                    if not frames:
                        raise SystemExit(f"bench: {who} drew no step ({view}, {mode}):\n"
                                         + app.tail())
                    into = figures[(view, mode, who)]
                    into["median"].append(statistics.median(frames))
                    into["p95"].append(p95(frames))
                    into["max"].append(max(frames))
                    into["all"] += frames
                ours, floor = figures[(view, mode, "quillar")], figures[(view, mode, "floor")]
                log(f"P9 run {n + 1}/{runs} {view} {mode}: Quillar p95 {ours['p95'][-1]:.1f} "
                    f"ms longest {ours['max'][-1]:.1f} ms, floor p95 {floor['p95'][-1]:.1f} ms "
                    f"longest {floor['max'][-1]:.1f} ms")
    for view, what in views.items():
        for mode in modes:
            ours, floor = figures[(view, mode, "quillar")], figures[(view, mode, "floor")]
            table.add("P9", f"{what}, {mode}: key to its frame, 95th percentile", "ms",
                      ours["p95"], floor["p95"], "<= 1.2x")
            table.add("P9", "  (median)", "ms", ours["median"], floor["median"])
            table.add("P9", "  (longest frame of each run)", "ms", ours["max"], floor["max"],
                      "<= 50 ms")
            table.add("P9", f"  (all {len(ours['all'])} steps)", "ms", ours["all"],
                      floor["all"])


def detail_page(bench, table, runs):
    """P10: a card activated to the first frame with the detail page's title, info line and cast
    drawn (pictures not awaited). Its floor, from the same run: the page's own first frame, made
    and drawn from what is in memory (the card's header) without waiting for the service. The
    detail often comes before that frame and is drawn in it; the floor leaves out only the cast
    rail's cards, so it is a lower bound of the page drawn from a reply already in memory."""
    count, settle = bench.args.detail_pages, int(bench.args.detail_settle * 1000)
    ours, floor, every, applied, answer = [], [], [], [], []
    missed = 0
    for n in range(runs):
        app = bench.run_quillar(f"detail:{count}:{settle}")
        try:
            wait_done(app, "details start", 90, "Quillar's home page")
            wait_done(app, "details done", count * (25 + 2 * bench.args.detail_settle) + 30,
                      "Quillar's detail pages")
            with app.cond:
                events = list(app.events)
        finally:
            app.stop()
        steps = steps_after(events, "card activated")
        spans = spans_between(steps, "card activated", "detail drawn")
        if not spans:
            raise SystemExit("bench: no detail page of Quillar's was drawn:\n" + app.tail())
        missed += sum(1 for what, _ in events if what in ("detail missed", "detail failed"))
        page = spans_between(steps, "card activated", "detail page first frame")
        drawing = spans_between(steps, "detail reply applied", "detail drawn")
        every += spans
        applied += drawing
        answer += spans_between(steps, "card activated", "detail reply applied")
        ours.append(statistics.median(spans) * 1000)
        floor.append(statistics.median(page) * 1000)
        log(f"P10 run {n + 1}/{runs}: Quillar {ours[-1]:.0f} ms, the page's first frame "
            f"{floor[-1]:.0f} ms (medians of {len(spans)})")
    table.add("P10", "card to detail page drawn (title, info, cast; floor: its first frame)",
              "ms", ours, floor, "< 150 ms")
    table.add("P10", f"  (all {len(every)} pages)", "ms", [s * 1000 for s in every], [])
    table.add("P10", "  (card to the detail in and applied)", "ms", [s * 1000 for s in answer],
              [])
    table.add("P10", "  (detail applied to its frame)", "ms", [s * 1000 for s in applied], [])
    if missed:
        table.note("P10", "  pages not drawn in 20 s", str(missed))


def soak_series(bench):
    """A series with several playable episodes."""
    for entry in bench.api("GET", "/api/v1/tv?per_page=100")["data"]:
        detail = bench.api("GET", f"/api/v1/tv/{entry['id']}", token=bench.token)["data"]
        playable = [e for season in detail.get("season_list") or []
                    for e in season.get("episodes") or []
                    if (e.get("source_count") or 0) > 0]
        if len(playable) >= 4:
            return entry["id"], len(playable)
    raise SystemExit("bench: no series with four playable episodes")


def soak(bench, table, runs):
    """P7: resident memory after many zaps and episode changes against after the first zap."""
    country, zaps, episodes = bench.args.country, bench.args.soak_zaps, bench.args.soak_episodes
    series, playable = soak_series(bench)
    dwell = int(bench.args.dwell * 1000)
    # Each reading is taken once the engine core a released player leaves behind is gone: the
    # app keeps it for 5 s for the next player, then destroys it. Read sooner, a reading holds
    # that spare core or not depending on how far its stop has come (the likely cause of first
    # readings up to 18 MiB apart).
    settle = 7.5
    pause = 9000
    before, zapped, after, growth, minutes = [], [], [], [], []
    missed_zaps = missed_episodes = 0
    for n in range(runs):
        app = bench.run_quillar(f"soak:{country}:{zaps}:{series}:{episodes}:{dwell}:{pause}")
        try:
            wait_done(app, "soak baseline", 150, "Quillar's live player")
            # Read in the pause the script makes after the first zap.
            time.sleep(settle)
            before.append(proc_memory(app.p.pid)["rss"])
            # And in the pause after the last zap, before the episodes.
            wait_done(app, "zaps done", zaps * (25 + bench.args.dwell) + 60, "Quillar's zapping")
            time.sleep(settle)
            zapped.append(proc_memory(app.p.pid)["rss"])
            wait_done(app, "soak end", episodes * (35 + bench.args.dwell) + 180, "Quillar's soak")
            time.sleep(settle)
            after.append(proc_memory(app.p.pid)["rss"])
            missed_zaps += sum(1 for what, _ in app.events if what == "zap missed")
            missed_episodes += sum(1 for what, _ in app.events if what == "episode missed")
            minutes.append((app.marks["soak end"][0] - app.marks["soak baseline"][0]) / 60)
        finally:
            app.stop()
        growth.append(100.0 * (after[-1] - before[-1]) / before[-1])
        log(f"P7 run {n + 1}/{runs}: {before[-1]:.0f} MiB after the first zap, "
            f"{after[-1]:.0f} MiB at the end ({growth[-1]:+.1f}%), {minutes[-1]:.1f} min")
    table.add("P7", "resident memory after the first zap", "MiB", before, [])
    table.add("P7", f"  (after {zaps} zaps, still on a channel)", "MiB", zapped, [])
    table.add("P7", f"resident memory after {zaps} zaps, {episodes} episodes", "MiB", after, [])
    table.add("P7", "growth", "%", growth, [], "< 10%")
    table.add("P7", f"  (soak minutes; series {series}, {playable} episodes)", "min", minutes,
              [])
    if missed_zaps or missed_episodes:
        table.note("P7", "  zaps / episodes without a picture",
                   f"{missed_zaps} / {missed_episodes}")


def viewing_history_file(bench):
    """The profile's viewing history file: one per service origin and user id, named by a
    digest of the two, in "viewing" beside the preferences (src/platform/ViewingStore.cpp)."""
    digest = hashlib.sha256((bench.origin + "\n" + bench.user_id).encode()).hexdigest()[:32]
    return os.path.join(bench.env["XDG_CONFIG_HOME"], "Quillar", "viewing", digest + ".json")


def resumed_open(bench, table, runs):
    """P11: time to picture for a title opened where the user left it (the engine starts at the
    position) against the same title opened from the start."""
    if not bench.user_id:
        raise SystemExit("bench: the profile's user has no id, so no progress is kept")
    path = viewing_history_file(bench)
    # A movie the service plays as a progressive file (ids ending in 7): the ffmpeg of Debian 12
    # loses the init section of fragmented-MP4 HLS when it seeks before its first read, so a
    # resumed open of the service's HLS shows no picture there (mpv's own --start alike).
    movies = bench.api("GET", "/api/v1/movies?per_page=60")["data"]
    movie_id = next((str(m["id"]) for m in movies if m["id"] % 10 == 7), bench.movie_id)
    # Half way through the realistic profile's 30 s title: it resumes at 12 s.
    entry = {"id": movie_id, "type": "movie", "title": "Bench", "item_id": movie_id,
             "item_type": "movie", "item_title": "Bench", "position": 15, "duration": 30,
             "watched": False, "updated_at": str(int(time.time() * 1000))}
    times = {"resumed": [], "start": []}
    for n in range(runs):
        for who in (["resumed", "start"] if n % 2 == 0 else ["start", "resumed"]):
            # Each run starts from the history it measures (a run may have recorded its own).
            if os.path.exists(path):
                os.remove(path)
            if who == "resumed":
                os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
                with open(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as f:
                    json.dump({"version": 1, "entries": [entry]}, f)
            app = bench.run_quillar(f"play:{movie_id}")
            try:
                opened = app.mark("engine open", 90)
                frame = app.mark("first video frame", 60)
                if not opened or not frame:
                    raise SystemExit("bench: Quillar showed no video:\n" + app.tail())
                if (who == "resumed") != bool(app.marks.get("resumed open")):
                    raise SystemExit(f"bench: the {who} open did not start where it should:\n"
                                     + app.tail())
                times[who].append(frame[0] - opened[0])
            finally:
                app.stop()
        log(f"P11 run {n + 1}/{runs}: resumed {times['resumed'][-1]:.3f} s, "
            f"from the start {times['start'][-1]:.3f} s")
    if os.path.exists(path):
        os.remove(path)
    table.add("P11", "progressive file: engine open to first video frame, resumed (floor: "
              "from the start)", "s",
              times["resumed"], times["start"], "<= 1.1x")


def confine_to_cpus(count):
    """Keeps this process, and so every process it starts, to the last `count` of the CPUs it
    may use; 0 keeps them all.
    Thread pools size themselves by the CPUs a process may use (FFmpeg's decoding threads,
    Mesa's rasteriser threads, Qt's pools: mpv has 16 decoding and 16 drawing threads on 15
    CPUs, 3 and 3 on two), so on a larger machine both sides run as on one of the figures'
    size. Answers how many CPUs the run has."""
    allowed = sorted(os.sched_getaffinity(0))
    if count and count < len(allowed):
        os.sched_setaffinity(0, allowed[-count:])
    return len(os.sched_getaffinity(0))


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("figures", nargs="*", metavar="P", help="P1..P11 (default: all)")
    parser.add_argument("--runs", type=int, default=5, help="runs of each side (default 5)")
    parser.add_argument("--cpus", type=int, default=2,
                        help="CPUs the bench and everything it starts may use (default 2, the "
                        "figures' machine size; 0: all the machine has)")
    parser.add_argument("--build", default=os.environ.get("QUILLAR_BUILD_DIR", "build"))
    parser.add_argument("--service-data", help="the local service's data folder "
                        "(default BUILD/bench-data; its realistic media is made once)")
    parser.add_argument("--settle", type=float, default=5.0,
                        help="seconds on the home page before memory is read (default 5)")
    parser.add_argument("--details", type=int, default=20,
                        help="detail pages opened and closed for P2 (default 20)")
    parser.add_argument("--against", metavar="BUILD",
                        help="P1/P2: also start Quillar of another build folder in every run, "
                        "and give this build's figures against it (to judge a change)")
    parser.add_argument("--preload-libmpv", action="store_true",
                        help="load libmpv with Quillar at start, as it was before it was made lazy")
    parser.add_argument("--play-seconds", type=float, default=20.0,
                        help="seconds of playback measured for P4 (default 20)")
    parser.add_argument("--country", default="DE",
                        help="the country whose live channels P5 and P7 zap through (default DE)")
    parser.add_argument("--zaps", type=int, default=10,
                        help="zaps per run for P5, and mpv opens (default 10)")
    parser.add_argument("--dwell", type=float, default=0.5,
                        help="seconds a channel or episode plays before the next zap or "
                        "change (default 0.5)")
    parser.add_argument("--pages", type=int, default=12,
                        help="Next pages per run for P6 (default 12)")
    parser.add_argument("--page-settle", type=float, default=1.5,
                        help="seconds between two pages for P6 (default 1.5)")
    parser.add_argument("--seeks", type=int, default=8, help="seeks per run for P8 (default 8)")
    parser.add_argument("--seek-settle", type=float, default=1.0,
                        help="seconds of playback before each seek for P8 (default 1)")
    parser.add_argument("--scroll-steps", type=int, default=60,
                        help="key presses per view and run for P9 (default 60)")
    parser.add_argument("--scroll-interval", type=float, default=0.04,
                        help="seconds between two presses of a held key for P9 (default 0.04, "
                        "X's 25 a second)")
    parser.add_argument("--detail-pages", type=int, default=10,
                        help="detail pages opened per run for P10 (default 10)")
    parser.add_argument("--detail-settle", type=float, default=0.7,
                        help="seconds before each detail page is opened and closed for P10 "
                        "(default 0.7)")
    parser.add_argument("--soak-zaps", type=int, default=200, help="zaps for P7 (default 200)")
    parser.add_argument("--soak-episodes", type=int, default=50,
                        help="episode changes for P7 (default 50)")
    args = parser.parse_args()
    figures = [f.upper() for f in args.figures] or FIGURES
    unknown = [f for f in figures if f not in FIGURES]
    if unknown:
        parser.error("unknown figure " + ", ".join(unknown))
    if args.runs < 1:
        parser.error("--runs must be at least 1")
    if args.cpus < 0:
        parser.error("--cpus must be 0 or more")
    cpus = confine_to_cpus(args.cpus)

    bench = Bench(args)
    table = Table()
    try:
        bench.start_keyring()
        bench.start_display()
        bench.start_service()
        bench.sign_in()
        bench.warm()
        if "P1" in figures or "P2" in figures:
            startup_and_memory(bench, table, args.runs, figures)
        if "P3" in figures or "P4" in figures:
            playback(bench, table, args.runs, figures)
        if "P5" in figures:
            live_zapping(bench, table, args.runs)
        if "P6" in figures:
            archive_paging(bench, table, args.runs)
        if "P7" in figures:
            soak(bench, table, args.runs)
        if "P8" in figures:
            seeking(bench, table, args.runs)
        if "P9" in figures:
            scrolling(bench, table, args.runs)
        if "P10" in figures:
            detail_page(bench, table, args.runs)
        if "P11" in figures:
            resumed_open(bench, table, args.runs)
    finally:
        bench.close()
    print(f"Quillar benchmarks: {args.runs} alternating runs each, "
          f"{cpus} CPUs, {time.strftime('%Y-%m-%d %H:%M')}")
    print(table.render())


if __name__ == "__main__":
    main()
