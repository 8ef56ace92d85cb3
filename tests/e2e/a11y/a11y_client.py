"""A simulated host, the client on a display of its own, and its accessibility tree read
and driven with pyatspi alone, as a screen reader reads and drives it."""

import os
import shutil
import signal
import subprocess
import tempfile
import time

import pyatspi
from gi.repository import GLib

BULLET = "\u25cf"
TIMEOUT = 15.0


def pump(seconds=0.0):
    """Lets the accessibility events that have come in be delivered."""
    context = GLib.MainContext.default()
    until = time.monotonic() + seconds
    while True:
        while context.pending():
            context.iteration(False)
        if time.monotonic() >= until:
            return
        time.sleep(0.01)


def wait_for(what, check, timeout=TIMEOUT):
    """check() until it gives something true, which is returned."""
    until = time.monotonic() + timeout
    while True:
        pump()
        try:
            found = check()
        except (GLib.Error, RuntimeError):
            found = None  # an object that went away while it was read
        if found:
            return found
        if time.monotonic() > until:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.02)


def states(accessible):
    return {pyatspi.stateToString(s) for s in accessible.getState().getStates()}


def children(accessible):
    return [accessible.getChildAtIndex(i) for i in range(accessible.childCount)]


def descendants(accessible):
    for child in children(accessible):
        if child is None:
            continue
        yield child
        yield from descendants(child)


def find(root, role, name=None, showing=True):
    """The first object below root of that role (and name), None when there is none."""
    for a in descendants(root):
        if a.getRole() == role and (name is None or a.name == name):
            if not showing or "showing" in states(a):
                return a
    return None


def outline(root):
    """(role, name) of every object below root, in reading order."""
    return [(a.getRoleName(), a.name) for a in descendants(root)]


class Events:
    """Every event of the given types, as the registry delivers them."""

    def __init__(self, *types):
        self.types = types
        self.seen = []
        pyatspi.Registry.registerEventListener(self._record, *types)

    def _record(self, event):
        self.seen.append(event)

    def close(self):
        pyatspi.Registry.deregisterEventListener(self._record, *self.types)

    def wait(self, what, match, timeout=TIMEOUT):
        """The first event (from the start) that match() accepts."""
        def check():
            for event in self.seen:
                if match(event):
                    return event
            return None
        try:
            return wait_for(what, check, timeout)
        except AssertionError:
            raise AssertionError("timed out waiting for " + what + "; seen: " +
                                 ", ".join(f"{e.type} {e.any_data!r}" for e in self.seen[-12:]))


class Display:
    """Xvfb on a display number of its own choosing."""

    def __init__(self):
        read, write = os.pipe()
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-nolisten", "tcp",
                                        "-screen", "0", "1280x800x24"], pass_fds=[write],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as pipe:
            self.name = ":" + pipe.readline().strip()

    def close(self):
        self.server.terminate()
        self.server.wait(10)


class Client:
    """The client on a fresh simulated host, found on the accessibility bus."""

    def __init__(self, bin_dir, display, language=None, a11y="1"):
        self.bin = bin_dir
        self.host = tempfile.mkdtemp(prefix="tessaly-a11y-")
        self.env = dict(os.environ, TESSALY_HOST=self.host, TESSALY_TIME_SCALE="0.05",
                        DISPLAY=display.name, GSETTINGS_BACKEND="memory")
        self.env.pop("TESSALY_A11Y", None)
        if a11y is not None:
            self.env["TESSALY_A11Y"] = a11y
        if language:
            self.env["TESSALY_LANGID"] = language
        self.process = None

    def fpdrive(self, *words):
        subprocess.run([os.path.join(self.bin, "fpdrive"), *words], env=self.env, check=True,
                       stdout=subprocess.DEVNULL)

    def start(self, program="tessaly", *args):
        self.process = subprocess.Popen([os.path.join(self.bin, program), *args], env=self.env)
        return self

    def application(self, name="Tessaly"):
        """The application object of this process."""
        def check():
            desktop = pyatspi.Registry.getDesktop(0)
            for app in children(desktop):
                if app is not None and app.get_process_id() == self.process.pid and app.name == name:
                    return app
            assert self.process.poll() is None, "the client ended"
            return None
        return wait_for("the application on the bus", check)

    def close(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.host, ignore_errors=True)
