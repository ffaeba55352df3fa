#!/usr/bin/env python3
"""The floors of the source tree, checked: no file includes one of a floor
above its own, code never includes test code, and no two folders include
each other. The floors are the README's (see its Layout):

    common/                                   the ground
    platform/, maint/, dsz/                   above it
    door/: the context at its root (door_context.h, door_session.h,
      session_watch.h) < terminal/ < leaving/ < sysop/ < features/, startup/
      < the frame (run_door.*, freqhaven_main.cc) < testing/ (the fakes)
    tests/, fuzz/, bench/                     on top of everything

Test code (*_test.cc, *_test_support.h, and all of tests/, fuzz/ and bench/)
may include what its folder may, and the test support: tests/support/ (which
stands on common/ alone) and, in door/ and on top, door/testing/. Only test
code includes test code, and its includes make no circles: tests sit above.

    include_floors.py [SOURCE_DIR]    prints each fault; status 1 when any
"""
import os
import pathlib
import re
import sys

SOURCE_SUFFIXES = (".h", ".cc")
TOP_DIRS = ("common", "platform", "maint", "dsz", "door", "tests", "fuzz", "bench")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')

# Floor numbers: a file may include files of its own floor and below.
FLOORS = {
    "common": 0,
    "platform": 1, "maint": 1, "dsz": 1,
    "door (context)": 2,
    "door/terminal": 3,
    "door/leaving": 4,
    "door/sysop": 5,
    "door/features": 6, "door/startup": 6,
    "door (frame)": 7,
    "door/testing": 8,
    "tests": 9, "fuzz": 9, "bench": 9,
}
TEST_SUPPORT = "tests/support"
FRAME_FILES = re.compile(r"^(run_door\.(h|cc)|.*_main\.cc)$")


def is_test_code(rel):
    name = rel.name
    return name.endswith("_test.cc") or name.endswith("_test_support.h")


def folder(rel):
    """The folder a file belongs to, as the floors name it; the door's root
    is two: the context below terminal/, the frame above features/."""
    parts = rel.parts
    if parts[0] == "tests" and len(parts) > 2 and parts[1] == "support":
        return TEST_SUPPORT
    if parts[0] == "door":
        if len(parts) == 2:
            return "door (frame)" if FRAME_FILES.match(parts[1]) else "door (context)"
        return "door/" + parts[1]
    if parts[0] in ("common", "platform", "maint", "dsz") and len(parts) > 2:
        return "/".join(parts[:-1])  # a subfolder: its own node for circles
    return parts[0]


def shown(folder_name):
    return {"door (context)": "the door's context (door/*.h)",
            "door (frame)": "the door's frame (door/run_door.*, door/*_main.cc)"}.get(
                folder_name, folder_name + "/")


def floor_of(folder_name):
    """The floor of a folder (a subfolder of common/ stands with common/);
    None for a folder the README gives no floor."""
    if folder_name == TEST_SUPPORT:
        return 0
    if folder_name in FLOORS:
        return FLOORS[folder_name]
    top = folder_name.split("/")[0]
    if top in ("common", "platform", "maint", "dsz"):
        return FLOORS[top]
    return None


def source_files(root):
    # Every folder of the tree but build trees and hidden ones, so that a
    # new folder holding code cannot go unchecked.
    tops = sorted(p.name for p in root.iterdir()
                  if p.is_dir() and not p.name.startswith((".", "build")))
    for top in tops:
        for dirpath, dirnames, filenames in os.walk(root / top):
            dirnames.sort()
            for name in sorted(filenames):
                if name.endswith(SOURCE_SUFFIXES):
                    yield (pathlib.Path(dirpath) / name).relative_to(root)


def includes(root, rel):
    with open(root / rel, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m and m.group(1).split("/")[0] in TOP_DIRS:
                yield number, pathlib.PurePosixPath(m.group(1))


def check(root):
    """The faults of the tree at `root`, one text each."""
    root = pathlib.Path(root)
    faults = []
    edges = {}  # (from folder, to folder) -> the first include making it
    for rel in source_files(root):
        own = folder(rel)
        own_floor = floor_of(own)
        if own_floor is None:
            faults.append(f"{rel}: {shown(own)} has no floor; give it one in the README's Layout "
                          "and in scripts/include_floors.py")
            continue
        test = is_test_code(rel) or own in (TEST_SUPPORT, "door/testing") or own_floor == 9
        for number, target in includes(root, rel):
            where = f"{rel}:{number}: includes {target}"
            to = folder(target)
            to_floor = floor_of(to)
            if to_floor is None:
                faults.append(f"{where}, whose folder has no floor")
                continue
            target_is_test = is_test_code(target) or to in (TEST_SUPPORT, "door/testing")
            if target_is_test and not test:
                faults.append(f"{where}: test code, which only tests may include")
                continue
            if own == TEST_SUPPORT and to != TEST_SUPPORT and to_floor > 0:
                faults.append(f"{where}: tests/support/ stands on common/ alone")
                continue
            if to == TEST_SUPPORT:
                continue  # any test may use the test support
            if to == "door/testing" and test and rel.parts[0] in ("door", "tests", "fuzz", "bench"):
                continue  # the door's fakes, for the door's tests
            if to_floor > own_floor:
                faults.append(f"{where}, a floor above {shown(own)}")
                continue
            if not test and to != own:
                edges.setdefault((own, to), where)
    faults.extend(circles(edges))
    return faults


def circles(edges):
    """One fault for each group of folders that include each other."""
    graph = {}
    for a, b in edges:
        graph.setdefault(a, set()).add(b)
        graph.setdefault(b, set())
    # Tarjan's strongly connected components; the graph is a few dozen nodes.
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(graph[node]):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            group = []
            while True:
                top = stack.pop()
                on_stack.discard(top)
                group.append(top)
                if top == node:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for node in sorted(graph):
        if node not in index:
            visit(node)
    faults = []
    for group in groups:
        links = [edges[(a, b)] for a in group for b in group if (a, b) in edges]
        faults.append("folders that include each other: " + ", ".join(map(shown, group)) + " (" +
                      "; ".join(links) + ")")
    return faults


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent)
    faults = check(root)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) against the floors of the README's Layout", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
