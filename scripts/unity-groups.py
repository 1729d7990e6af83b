#!/usr/bin/env python3
"""Writes cmake/UnityGroups.cmake: the files of each large target put into unity groups (several
.cpp files compiled as one), so that the Qt headers and the precompiled header are read once per
group instead of once per file.

Files of one group must not both define a file-local name (a constant, a helper in an anonymous
namespace, a type, a `using` alias, a macro): the names each file defines at file level are
collected here (with the names a `using` declaration brings in) and files that share one go to
different groups. The search is plain text, so a
clash it misses shows as a redefinition error; then run this again, or move the file out of its
group by hand. A file that no group names compiles on its own.

    scripts/unity-groups.py            rewrite cmake/UnityGroups.cmake from the sources
    scripts/unity-groups.py --add      keep the groups there are and put each file that no group
                                       names yet into the lightest group it can share
"""
import math
import os
import re
import sys

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# target: (source folders, files left out, files per group); a file left out of one target's groups
# may belong to another target.
TARGETS = {
    "pelorin_app": (["app"], [r"^app/main\.cpp$",
                              # under heavy change elsewhere: compiled file by file for now
                              r"^app/core/", r"^app/cw/", r"^app/voice/"], 5),
    "pelorin_platform": (["platform"], [r"^platform/Sound"], 6),
    "pelorin_tests": (["tests"], [r"^tests/test_sim[^/]*\.cpp$", r"^tests/sim/", r"^tests/tsan/",
                                  r"^tests/e2e/"], 8),
    "ft847sim_core": (["tests/sim"], [r"/main_[^/]*\.cpp$"], 8),
    "pelreset_core": (["tools/reset"], [r"/main\.cpp$"], 8),
    "pelxfer_core": (["tools/xfer"], [r"/main\.cpp$"], 8),
}

DEFINITION = re.compile(r"^(?:static\s+)?(?:inline\s+|constexpr\s+|const\s+)*(?:[\w:<>,\s*&]+?)\s+[*&]*(\w+)\s*(?:\(|=|\[|\{)")
DECLARATIONS = [
    re.compile(r"^#\s*define\s+(\w+)"),
    re.compile(r"^(?:template\s*<.*>\s*)?(?:struct|class|union|enum(?:\s+class)?)\s+(\w+)\s*(?:\{|:|final|$)"),
    re.compile(r"^using\s+(\w+)\s*="),
    re.compile(r"^using\s+namespace\s+([\w:]+)"),
    re.compile(r"^using\s+(?:[\w:]+::)?(\w+)\s*;"),
]


def local_names(path):
    """The names a file defines at file level that another file of its group could define too."""
    names = set()
    scopes = []
    with open(path, errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            text = line.strip()
            if re.match(r"^namespace\s*\{", text):
                scopes.append("anonymous")
                continue
            if re.match(r"^namespace\s+[\w:]+\s*\{", text):
                scopes.append("named")
                continue
            if scopes and re.match(r"^\}\s*(//.*)?$", line):
                scopes.pop()
                continue
            if not line or line[0].isspace():
                continue
            for pattern in DECLARATIONS:
                m = pattern.match(line)
                if m:
                    names.add(m.group(1))
                    break
            else:
                if "anonymous" in scopes or re.match(r"^(static|constexpr|const)\s", text):
                    m = DEFINITION.match(text)
                    if m:
                        names.add(m.group(1))
    return names


# System headers that define macros under everyday names (X11's None, Bool, Status ...): a file that
# reaches one, through its own includes or the project's headers, compiles on its own.
MACRO_HEADERS = re.compile(r"^#\s*include\s*<X11/")


def reaches_macro_header(path, seen=None):
    seen = set() if seen is None else seen
    if path in seen or not os.path.isfile(path):
        return False
    seen.add(path)
    with open(path, errors="replace") as f:
        for line in f:
            if MACRO_HEADERS.match(line):
                return True
            m = re.match(r'^#\s*include\s*"([^"]+)"', line)
            if m:
                for base in (os.path.dirname(path), os.path.join(HERE, "app"), HERE):
                    candidate = os.path.normpath(os.path.join(base, m.group(1)))
                    if os.path.isfile(candidate):
                        if reaches_macro_header(candidate, seen):
                            return True
                        break
    return False


def sources(folders, leave_out):
    found = []
    for folder in folders:
        for base, _, files in os.walk(os.path.join(HERE, folder)):
            for name in files:
                if name.endswith(".cpp"):
                    rel = os.path.relpath(os.path.join(base, name), HERE)
                    if not any(re.search(p, rel) for p in leave_out) and \
                            not reaches_macro_header(os.path.join(HERE, rel)):
                        found.append(rel)
    return sorted(found)


def group(files, per_group):
    """Largest files first, each into the lightest group where none of its names is taken yet."""
    names = {f: local_names(os.path.join(HERE, f)) for f in files}
    size = {f: os.path.getsize(os.path.join(HERE, f)) for f in files}
    count = max(1, math.ceil(len(files) / per_group))
    groups = [{"files": [], "names": set(), "size": 0} for _ in range(count)]
    for f in sorted(files, key=lambda f: (-size[f], f)):
        free = [g for g in groups if not (g["names"] & names[f])]
        if not free:
            groups.append({"files": [], "names": set(), "size": 0})
            free = [groups[-1]]
        g = min(free, key=lambda g: (g["size"], len(g["files"])))
        g["files"].append(f)
        g["names"] |= names[f]
        g["size"] += size[f]
    return [sorted(g["files"]) for g in groups if g["files"]]


GROUPS_FILE = os.path.join(HERE, "cmake", "UnityGroups.cmake")


def existing_groups():
    """The groups cmake/UnityGroups.cmake names: {target: [[files], ...]} in its order."""
    groups = {}
    with open(GROUPS_FILE) as f:
        text = f.read()
    for m in re.finditer(r"pelorin_unity_group\((\S+) \S+\n(.*?)\)", text, re.S):
        groups.setdefault(m.group(1), []).append(m.group(2).split())
    return groups


def add(files, groups):
    """Each of `files` into the lightest of `groups` that defines none of its names, or a new one."""
    for f in files:
        mine = local_names(os.path.join(HERE, f))
        free = [g for g in groups if not any(mine & local_names(os.path.join(HERE, o)) for o in g)]
        if not free:
            groups.append([])
            free = [groups[-1]]
        g = min(free, key=lambda g: (sum(os.path.getsize(os.path.join(HERE, o)) for o in g), len(g)))
        g.append(f)
        g.sort()
    return groups


def main():
    out = ["# Made by scripts/unity-groups.py; run it again after adding or renaming source files.",
           "# pelorin_unity_group(<target> <group> <files...>): the files compiled together as one.",
           ""]
    keep = existing_groups() if sys.argv[1:] == ["--add"] else None
    for target, (folders, leave_out, per_group) in TARGETS.items():
        found = sources(folders, leave_out)
        if keep is None:
            groups = group(found, per_group)
        else:
            groups = [[f for f in g if f in found] for g in keep.get(target, [])]
            named = {f for g in groups for f in g}
            groups = [g for g in add([f for f in found if f not in named], groups) if g]
        for i, files in enumerate(groups, 1):
            out.append(f"pelorin_unity_group({target} {target}_{i}")
            out.extend(f"  {f}" for f in files)
            out[-1] += ")"
    with open(GROUPS_FILE, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    sys.exit(main())
