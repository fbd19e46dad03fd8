#!/usr/bin/env python3
"""Checks the layering rules of the source tree (docs/LAYOUT.md):

1. Qt stays inside platform/: no file outside it includes a Qt header. tools/ and
   tests/platform/ are exempt (build-time tools and the platform layer's own tests).
2. The public headers of platform/ (every header outside a detail/ folder) name no Qt type and
   include no Qt header.
3. platform/, engine_api/ and engine/ include nothing of the programs' folders.
4. The folders stand in floors (FLOORS, bottom first): a folder includes only its own floor and
   the floors below it, save the upward includes that ALLOWED names with their reasons. Every
   folder with sources has a floor, or is one of the folders outside the programs (OUTSIDE).
5. A std::filesystem::path is made from a wide text, or read back as one, only through
   NativePath and WidePath (platform/win/NativePath.h): the standard conversion throws on any
   character outside ASCII. Flagged: a path made from a wide literal or a wide-string
   expression, a wide literal appended with "/", and .wstring() / .generic_wstring().

Usage: check_layering.py <tree>. Prints one line per violation ("path:line: rule: text") and
exits with 1 when there is any, 0 otherwise.
"""

import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".inl", ".c", ".cc", ".cpp")
BOTTOM = ("platform", "engine_api", "engine")
QT_EXEMPT = ("platform/", "tools/", "tests/platform/")

# The floors of the folders, bottom first (docs/LAYOUT.md). A subfolder stands on its folder's.
FLOORS = (
    ("platform", "engine_api", "engine"),
    ("shell",),
    ("imaging",),
    ("effects", "plugins", "develop"),
    ("controls", "drawing"),
    ("settings",),
    ("document", "properties"),
    ("editing",),
    ("canvas", "timeline_view", "library", "playback", "property_panel", "produce", "notices",
     "recorder", "capture", "bridges"),
    ("app",),
)
FLOOR = {folder: level for level, folders in enumerate(FLOORS) for folder in folders}
# Build-time tools, tests, benchmarks and fuzz targets may include every floor.
OUTSIDE = ("tests", "tools", "bench", "fuzz", "resources", "cmake", "docs")

# The upward includes that remain, (including file, included file): each one a call of a lower
# floor into a higher one that has no interface yet, with the reason it stays.
ALLOWED = {
    ("document/TDocument.cpp", "editing/CopyPasteController.h"):
        "the document owns its clipboard controller and makes it with itself",
    ("document/TDocument.cpp", "editing/DragMoveData.h"):
        "the document owns its drag-move engine and makes it with itself",
    ("document/ClipMouse.cpp", "editing/DragMoveData.h"):
        "a press on a clip starts the document's drag-move of the selection",
    ("document/TCaption.cpp", "editing/DragMoveData.h"):
        "a press on a caption starts the document's drag-move of the selection",
    ("document/TCaption.cpp", "editing/CaptionCommands.h"):
        "typing in a caption issues the undoable caption-text command",
    ("document/MediaInfoManager.cpp", "editing/MediaInfoCommands.h"):
        "adding and removing media bin items are undoable commands",
    ("properties/AudioPropertyEnvelope.cpp", "editing/AudioCommands.h"):
        "dragging a volume point issues the undoable envelope command",
    ("effects/AdjustmentLayerSettings.cpp", "controls/UITheme.h"):
        "the remove-colour filter's default key is the theme's colour 137",
}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
# Qt's headers: <QWidget>, <QtCore/QString>, <QtGui/qpainter.h>, <qglobal.h>.
QT_HEADER = re.compile(r"^(Qt[A-Za-z]*/)?(Q[A-Z][A-Za-z0-9]*|q[a-z0-9_]+\.h)$")
# Qt's types and namespaces: QWidget, QImage, Qt::AlignLeft, QT_VERSION.
QT_NAME = re.compile(r"\b(Q[A-Z]\w*[a-z]\w*|Qt(?=\s*::)|QT_[A-Z_]+)\b")
COMMENTS_AND_STRINGS = re.compile(
    r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)


# Rule 5. A path spelt out (std::filesystem::path, fs::path), then what it is made from.
PATH_TYPE = re.compile(r"\b(?:std::filesystem|fs)::path\b")
PATH_MADE = re.compile(r"^\s*(?:[A-Za-z_]\w*\s*)?(?:\(|\{|=)(.*)")
WIDE_SOURCE = re.compile(
    r'\bL["\']|\bGetString\s*\(|\bwstring(?:_view)?\b|\bwchar_t\b|\bCString\b|\bLPCWSTR\b|'
    r"\.str\s*\(\s*\)")
WIDE_APPEND = re.compile(r'(?<![/*])/=?\s*L"')
WIDE_READ = re.compile(r"\.(?:generic_)?wstring\s*\(\s*\)")
PATH_HELPERS = ("platform/win/NativePath.h", "platform/win/NativePath.cpp")


def blank(match):
    # Keeps line numbers and the quotes of include lines' neighbours intact.
    return re.sub(r"[^\n]", " ", match.group(0))


def source_files(tree):
    for folder, subfolders, files in os.walk(tree):
        # Build trees (anything CMake configured) and version control are not sources.
        subfolders[:] = sorted(
            s for s in subfolders
            if not s.startswith(".") and
            not os.path.exists(os.path.join(folder, s, "CMakeCache.txt")))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                path = os.path.join(folder, name)
                yield os.path.relpath(path, tree).replace(os.sep, "/"), path


def included_file(tree, including, target):
    """The repository file a quoted include lands in, or None when it names no file."""
    beside = os.path.normpath(os.path.join(os.path.dirname(including), target))
    rooted = os.path.normpath(os.path.join(tree, target))
    for candidate in (beside, rooted):
        if os.path.exists(candidate):
            relative = os.path.relpath(candidate, tree).replace(os.sep, "/")
            return None if relative.startswith("..") else relative
    return None


def check_floor(relative, number, included, violations, used):
    """Rule 4 for one include between two files of the tree."""
    source, target = relative.split("/")[0], included.split("/")[0]
    if source in OUTSIDE or target in OUTSIDE or source in BOTTOM:
        return
    if source not in FLOOR or target not in FLOOR:
        return  # reported once, for the folder itself
    if FLOOR[target] <= FLOOR[source]:
        return
    if (relative, included) in ALLOWED:
        used.add((relative, included))
        return
    violations.append(f"{relative}:{number}: {source}/ includes {target}/ on a higher floor: "
                      f"{included}")


def is_public_platform_header(relative):
    return (relative.startswith("platform/") and relative.endswith((".h", ".hpp", ".inl")) and
            "/detail/" not in relative)


def wide_paths(relative, text):
    """Rule 5 for one file: the lines that convert between a path and a wide text directly."""
    if relative in PATH_HELPERS:
        return []
    # Comments go; strings stay, so that a wide literal can be told from a narrow one.
    code = COMMENTS_AND_STRINGS.sub(
        lambda m: blank(m) if m.group(0).startswith("/") else m.group(0), text)
    found = []
    for number, line in enumerate(code.splitlines(), 1):
        if any(helper in line for helper in ("NativePath(", "WidePath(", "WideToUtf8(")):
            continue
        made = False
        for spelt in PATH_TYPE.finditer(line):
            rest = PATH_MADE.match(line[spelt.end():])
            if rest and WIDE_SOURCE.search(rest.group(1)):
                made = True
        if made or WIDE_APPEND.search(line):
            found.append(f"{relative}:{number}: a path made from a wide text without NativePath")
        if WIDE_READ.search(line):
            found.append(f"{relative}:{number}: a path read as a wide text without WidePath")
    return found


def check(tree):
    violations = []
    used = set()
    unlisted = set()
    for relative, path in source_files(tree):
        folder = relative.split("/")[0]
        if "/" in relative and folder not in FLOOR and folder not in OUTSIDE and \
                folder not in unlisted:
            unlisted.add(folder)
            violations.append(f"{relative}:1: the folder {folder}/ has no floor in the order")
        with open(path, encoding="utf-8", errors="replace") as handle:
            text = handle.read()
        lines = text.splitlines()
        violations.extend(wide_paths(relative, text))
        for number, line in enumerate(lines, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            bracket, target = match.groups()
            qt = QT_HEADER.match(target) is not None
            if qt and not relative.startswith(QT_EXEMPT):
                violations.append(f"{relative}:{number}: Qt header outside platform/: {target}")
            if qt and is_public_platform_header(relative):
                violations.append(f"{relative}:{number}: Qt header in a public platform header: "
                                  f"{target}")
            if bracket != '"':
                continue
            included = included_file(tree, path, target)
            if not included:
                continue
            if relative.split("/")[0] in BOTTOM:
                folder = included.split("/")[0]
                if folder not in BOTTOM:
                    violations.append(f"{relative}:{number}: {relative.split('/')[0]}/ includes "
                                      f"the programs' folder {folder}/: {target}")
                continue
            check_floor(relative, number, included, violations, used)
        if is_public_platform_header(relative):
            code = COMMENTS_AND_STRINGS.sub(blank, text).splitlines()
            for number, line in enumerate(code, 1):
                if INCLUDE.match(lines[number - 1]):
                    continue
                for name in QT_NAME.findall(line):
                    violations.append(f"{relative}:{number}: Qt type in a public platform "
                                      f"header: {name}")
    # An allowance whose include has gone is struck off, so that the list only shrinks.
    for including, included in sorted(set(ALLOWED) - used):
        if os.path.exists(os.path.join(tree, including)):
            violations.append(f"{including}:1: allowed upward include no longer made: {included}")
    return violations


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-3], file=sys.stderr)
        return 2
    violations = check(argv[1])
    for line in violations:
        print(line)
    return 1 if violations else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
