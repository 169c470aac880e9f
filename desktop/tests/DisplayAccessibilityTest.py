#!/usr/bin/python3
"""The desktop on a display of its own, as a user with a screen reader and a
mouse meets it: an X server (Xvfb) with a real window manager (openbox) that
frames every window, and `desktop run` on it with nothing done by hand.

Over the accessibility bus (pyatspi, what screen readers use) the test finds
Frestle's button in a Finder window's toolbar, which a real mouse (xdotool)
then clicks; the copy lands 21 points right of and below the window in the
Finder's own coordinates, where the user has dragged it, and on the screen
inside the window manager's frame. It reads Frestle Manager's table and
presses its Move to Trash, and the Trash's record (trash-restore) brings the
copy back. Every application shows the accessible names `desktop ui` shows.

Usage (CTest runs it): DisplayAccessibilityTest.py DESKTOP APPLICATIONS
DESKTOP is the desktop program, APPLICATIONS the build's application folder.
Exit status 77 (a skip) when no X server can start; 1 on a failure.
"""

import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

try:
    import pyatspi
except ImportError:  # said as a failure inside the desktop
    pyatspi = None

SKIPPED = 77
WAIT_SECONDS = 20


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(what, look, accept=bool, seconds=WAIT_SECONDS):
    """Looks until accept(look()) holds and returns what look() gave; fails
    with what was waited for and the last thing seen after the time-out."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            seen = look()
            if accept(seen):
                return seen
        except Exception as error:  # the application may not be there yet
            seen = error
        if time.monotonic() > deadline:
            raise Failure(f"waited {seconds} s for {what}; last saw {seen!r}")
        time.sleep(0.05)


# ---- outside the desktop: the display, its window manager, `desktop run` ----

def start_x_server(folder):
    """Xvfb on a display number it finds free itself; None and the reason
    when it cannot start."""
    if not shutil.which("Xvfb"):
        return None, "Xvfb is not installed (make deps installs it)"
    # Xvfb tells the number on the pipe, and again at each reset: the pipe
    # stays open while it runs, else telling fails and ends it.
    read_end, write_end = os.pipe()
    with open(os.path.join(folder, "xvfb.log"), "wb") as log:
        server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1440x900x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=log, stderr=log)
    os.close(write_end)
    server.display_pipe = read_end
    ready, _, _ = select.select([read_end], [], [], WAIT_SECONDS)
    number = os.read(read_end, 64).decode().strip() if ready else ""
    if not number:
        stop(server)
        with open(os.path.join(folder, "xvfb.log"), errors="replace") as log:
            return None, "Xvfb did not start: " + log.read().strip()
    return server, ":" + number


def stop(process):
    process.terminate()
    process.wait(timeout=10)
    if hasattr(process, "display_pipe"):
        os.close(process.display_pipe)


def start_window_manager(folder, environment):
    """openbox, once it has taken the display; its settings in a folder of
    its own."""
    ready = os.path.join(folder, "openbox-ready")
    log = open(os.path.join(folder, "openbox.log"), "wb")
    manager = subprocess.Popen(["openbox", "--startup", f"touch {ready}"], env=environment,
                               stdin=subprocess.DEVNULL, stdout=log, stderr=log)
    wait_for("openbox to take the display", lambda: os.path.exists(ready) or manager.poll() is not None)
    if manager.poll() is not None:
        with open(log.name, errors="replace") as said:
            raise Failure("openbox ended at once: " + said.read().strip())
    return manager


def run_outside(desktop, applications):
    started = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="frestle-display-") as folder:
        server, display = start_x_server(folder)
        if server is None:
            print("Skipped: no X server can start here:", display)
            return SKIPPED
        manager = None
        try:
            environment = {name: value for name, value in os.environ.items()
                           if name not in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                                           "AT_SPI_BUS_ADDRESS", "PLATFORM_SCREENS", "XAUTHORITY")}
            environment.update(DISPLAY=display, HOME=os.path.join(folder, "wm-home"),
                               XDG_CONFIG_HOME=os.path.join(folder, "wm-home", ".config"))
            manager = start_window_manager(folder, environment)
            home = os.path.join(folder, "home")
            run = subprocess.run([desktop, "run", "--home", home, "--", sys.executable, os.path.abspath(__file__),
                                  "--inside", desktop, applications],
                                 env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True, timeout=120)
            sys.stdout.write(run.stdout)
            # A newcomer's terminal stays clean: whatever the accessibility
            # bus or the applications say goes elsewhere.
            if run.stderr:
                print("Standard error of `desktop run`, which should have none:\n" + run.stderr)
            status = run.returncode if run.returncode != 0 else (1 if run.stderr else 0)
            if status == 0:
                check_without_launcher(desktop, folder, environment)
        finally:
            for process in (manager, server):
                if process is not None:
                    stop(process)
    print(f"{'passed' if status == 0 else 'FAILED'} in {time.monotonic() - started:.1f} s")
    return status


def check_without_launcher(desktop, folder, environment):
    """Without at-spi2-core's launcher the desktop runs all the same and
    says so once, with what to do."""
    missing = os.path.join(folder, "no-such-launcher")
    run = subprocess.run([desktop, "run", "--home", os.path.join(folder, "other-home"), "--", "true"],
                         env=dict(environment, PLATFORM_ACCESSIBILITY_BUS_LAUNCHER=missing),
                         stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
    check(run.returncode == 0, f"without a launcher, `desktop run` ended with {run.returncode}: {run.stderr}")
    said = "desktop: run: screen readers cannot read this desktop: " \
           f"PLATFORM_ACCESSIBILITY_BUS_LAUNCHER names no program to run ({missing})\n"
    check(run.stderr == said, f"without a launcher, `desktop run` said {run.stderr!r}")


# ---- inside the desktop ----

class Desktop:
    def __init__(self, program):
        self.program = program

    def __call__(self, *arguments, environment=None):
        run = subprocess.run([self.program, *arguments], env=environment, stdin=subprocess.DEVNULL,
                             capture_output=True, text=True, timeout=60)
        check(run.returncode == 0, f"desktop {' '.join(arguments)}: status {run.returncode}: {run.stderr}")
        return run.stdout

    def json(self, *arguments):
        return json.loads(self(*arguments))


def xdotool(*arguments):
    subprocess.run(["xdotool", *arguments], check=True, stdin=subprocess.DEVNULL, timeout=20)


def application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name == name:
            app.clearCache()
            return app
    return None


def descendants(accessible):
    """Depth first, in order, without recursion."""
    stack = [accessible]
    while stack:
        node = stack.pop()
        if node is None:
            continue
        yield node
        stack.extend(reversed([child for child in node]))


def has_state(accessible, state):
    return accessible.getState().contains(state)


def extents(accessible):
    box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def frames(app):
    return [child for child in app if child is not None and child.getRole() == pyatspi.ROLE_FRAME]


def find(root, role, name):
    for node in descendants(root):
        if node.getRole() == role and node.name == name:
            return node
    return None


def in_menu(accessible):
    """Menu items are read without the menu open, as `desktop ui` lists them."""
    node = accessible
    while node is not None:
        if node.getRole() in (pyatspi.ROLE_MENU_BAR, pyatspi.ROLE_POPUP_MENU, pyatspi.ROLE_MENU):
            return True
        node = node.parent
    return False


def table_parts():
    return (pyatspi.ROLE_TABLE_CELL, pyatspi.ROLE_TABLE_COLUMN_HEADER, pyatspi.ROLE_TABLE_ROW_HEADER,
            pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_TREE_ITEM)


def names_over_atspi(app):
    """Each window's title and its named elements that a user reaches, with
    whether each is enabled; a table's cells are its rows, compared apart.
    Every window is one a screen reader announces as a window."""
    windows = []
    for window in app:
        if window is None or not has_state(window, pyatspi.STATE_SHOWING):
            continue
        check(window.getRole() in (pyatspi.ROLE_FRAME, pyatspi.ROLE_DIALOG),
              f"{app.name}'s window {window.name!r} is a {window.getRoleName()}, not a window")
        elements = []
        for node in descendants(window):
            if node == window or not node.name or node.getRole() in table_parts():
                continue
            if not (has_state(node, pyatspi.STATE_VISIBLE) or in_menu(node)):
                continue
            elements.append((node.name, has_state(node, pyatspi.STATE_ENABLED)))
        windows.append((window.name, sorted(elements)))
    return sorted(windows)


def names_in_desktop_ui(desktop, app_name):
    windows = []
    for window in desktop.json("ui", app_name):
        elements = [(element["name"], element["enabled"]) for element in window["elements"] if element["name"]]
        windows.append((window["title"], sorted(elements)))
    return sorted(windows)


def rows_over_atspi(table_accessible):
    table = table_accessible.queryTable()
    columns = [table.getColumnHeader(column).name for column in range(table.nColumns)]
    rows = [[table.getAccessibleAt(row, column).name for column in range(table.nColumns)]
            for row in range(table.nRows)]
    return columns, rows


def run_inside(program, applications):
    check(pyatspi is not None, "python3-pyatspi is not installed (make deps installs it)")
    desktop = Desktop(program)
    home = os.environ["HOME"]
    shown = os.path.join(home, "Shown")
    os.makedirs(os.path.join(shown, "Inside"))
    copy = os.path.join(home, "Applications", "Frestle.app")
    shutil.copytree(os.path.join(applications, "Frestle.app"), copy, symlinks=True)

    # A Finder window with Frestle in its toolbar.
    desktop("finder", "open", shown)
    desktop("finder", "toolbar", "add", copy)
    desktop("finder", "set", "--bounds", "100,200,500,800")
    desktop("finder", "wait", "--windows", "1")
    finder = wait_for("the Finder on the accessibility bus", lambda: application("Finder"))
    window = wait_for("the Finder's window", lambda: find(finder, pyatspi.ROLE_FRAME, "Shown"))

    # The Finder's window, toolbar, sidebar and folder view have names a
    # screen reader speaks; so does every control and list in it.
    for role, name in ((pyatspi.ROLE_TOOL_BAR, "Toolbar"), (pyatspi.ROLE_LIST, "Sidebar"),
                       (pyatspi.ROLE_LIST, "Icon view")):
        check(find(window, role, name) is not None, f"the Finder's window has no {name}")
    unnamed = [node.getRoleName() for node in descendants(window)
               if has_state(node, pyatspi.STATE_SHOWING) and not node.name
               and node.getRole() in (pyatspi.ROLE_FRAME, pyatspi.ROLE_TOOL_BAR, pyatspi.ROLE_PUSH_BUTTON,
                                      pyatspi.ROLE_LIST, pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE)]
    check(not unnamed, f"unnamed in the Finder's window: {unnamed}")

    # The user drags the window elsewhere by its title bar, a few pixels
    # above the window's inside in any window manager's frame; the Finder's
    # bounds follow the window.
    x, y, width, height = extents(window)
    check((x, y, width, height) == (200, 100, 600, 400), f"the window is at {(x, y, width, height)}, not at its bounds")
    grab_x, grab_y = x + width // 2, y - 4
    # Step by step, each step once the pointer is there, as a hand moves:
    # openbox missed drags whose events all came at once.
    xdotool("mousemove", "--sync", str(grab_x), str(grab_y))
    xdotool("mousedown", "1")
    for step in range(1, 5):
        xdotool("mousemove", "--sync", str(grab_x + 137 * step // 4), str(grab_y + 61 * step // 4))
    xdotool("mouseup", "1")
    moved = [161, 337, 561, 937]
    wait_for(f"the Finder's bounds to follow the window to {moved}",
             lambda: desktop.json("finder", "windows")[0]["bounds"], lambda bounds: bounds == moved)

    # Frestle's button, found on the accessibility bus, clicked with the mouse.
    button = find(window, pyatspi.ROLE_PUSH_BUTTON, "Frestle")
    check(button is not None, "no Frestle button in the Finder's toolbar over AT-SPI")
    bx, by, bwidth, bheight = extents(button)
    check(bwidth > 0 and bheight > 0, f"Frestle's button has no extents: {(bx, by, bwidth, bheight)}")
    xdotool("mousemove", "--sync", str(bx + bwidth // 2), str(by + bheight // 2), "click", "1")
    desktop("finder", "wait", "--windows", "2")
    windows = desktop.json("finder", "windows")
    source, clone = windows[1]["bounds"], windows[0]["bounds"]
    check(source == moved, f"the source window's bounds changed: {source}")
    check(clone == [value + 21 for value in source], f"the copy's bounds {clone} are not the source's {source} + 21")
    # On the screen too, inside the window manager's frames.
    expected = sorted([(source[1], source[0], source[3] - source[1], source[2] - source[0]),
                       (clone[1], clone[0], clone[3] - clone[1], clone[2] - clone[0])])
    wait_for(f"the windows on the screen at {expected}",
             lambda: sorted(extents(frame) for frame in frames(application("Finder"))), lambda seen: seen == expected)

    # Frestle Manager: its table over AT-SPI is the one it shows.
    manager_app = os.path.join(applications, "Frestle Manager.app")
    desktop("launch", manager_app,
            environment=dict(os.environ, PLATFORM_METADATA_SCOPE=os.path.join(home, "Applications")))
    manager = wait_for("Frestle Manager on the accessibility bus", lambda: application("Frestle Manager"))
    table = wait_for("Frestle Manager's table",
                     lambda: find(manager, pyatspi.ROLE_TABLE, "Copies of Frestle"))

    def both_tables():
        manager.clearCache()
        shown = next(element for window in desktop.json("ui", "Frestle Manager")
                     for element in window["elements"] if "rows" in element)
        return rows_over_atspi(table), (shown["columns"], shown["rows"])

    def agree(tables):
        (columns, rows), shown = tables
        # Once the copy is listed, running since the click.
        return [row[0] for row in rows] == [copy] and rows[0][columns.index("Running")] == "Yes" \
            and (columns, rows) == shown
    (columns, rows), _ = wait_for("the same rows over AT-SPI (first) as in the window (second)", both_tables, agree)
    print("Frestle Manager's table over AT-SPI:", columns, rows)

    # The same names over AT-SPI as `desktop ui` shows, in every
    # application with windows.
    for other in ("Activity Monitor", "System Preferences"):
        desktop("launch", os.path.join(applications, other + ".app"))
    for app_name in ("Finder", "Frestle Manager", "Activity Monitor", "System Preferences"):
        wait_for(f"{app_name}'s names over AT-SPI (first) to be those of `desktop ui` (second)",
                 lambda: (names_over_atspi(application(app_name)), names_in_desktop_ui(desktop, app_name)),
                 lambda names: names[0] == names[1])

    # The copy selected and moved to the Trash, through AT-SPI alone.
    table.queryTable().addRowSelection(0)
    trash_button = find(manager, pyatspi.ROLE_PUSH_BUTTON, "Move to Trash")
    wait_for("Move to Trash to be enabled", lambda: has_state(trash_button, pyatspi.STATE_ENABLED))
    action = trash_button.queryAction()
    press = next(index for index in range(action.nActions) if action.getName(index) == "Press")
    action.doAction(press)
    trash = os.path.join(os.environ["XDG_DATA_HOME"], "Trash")
    wait_for("the copy in the Trash", lambda: not os.path.exists(copy)
             and os.path.exists(os.path.join(trash, "files", "Frestle.app", "Contents", "Info.plist")))

    # The Trash's record brings it back.
    restore = subprocess.run(["trash-restore"], cwd=os.path.dirname(copy), input="0\n", capture_output=True,
                             text=True, timeout=30)
    check(restore.returncode == 0, f"trash-restore: {restore.returncode}: {restore.stdout} {restore.stderr}")
    check(os.path.exists(os.path.join(copy, "Contents", "Info.plist")), f"not restored: {restore.stdout}")
    check(not os.listdir(os.path.join(trash, "files")), "the Trash still holds it")
    print("Frestle's button clicked at", (bx, by), "; copy at", clone, "; trashed and restored")
    return 0


def main(arguments):
    try:
        if arguments[:1] == ["--inside"]:
            return run_inside(*arguments[1:3])
        if len(arguments) != 2:
            print(__doc__)
            return 2
        return run_outside(*arguments)
    except (Failure, subprocess.SubprocessError) as failure:
        print("FAILED:", failure)
        return 1
    except FileNotFoundError as missing:
        print(f"FAILED: {missing.filename} is not installed (make deps installs what the tests need)")
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
