#!/usr/bin/env python3
"""Checks the layering rules of the source tree (docs/LAYOUT.md):

1. Qt stays inside platform/: no file outside it includes a Qt header. tools/ and
   tests/platform/ are exempt (build-time tools and the platform layer's own tests).
2. The public headers of platform/ (every header outside a detail/ folder) name no Qt type and
   include no Qt header.
3. platform/, engine_api/ and engine/ include nothing of the programs' folders.

Usage: check_layering.py <tree>. Prints one line per violation ("path:line: rule: text") and
exits with 1 when there is any, 0 otherwise.
"""

import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".inl", ".c", ".cc", ".cpp")
BOTTOM = ("platform", "engine_api", "engine")
QT_EXEMPT = ("platform/", "tools/", "tests/platform/")

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
# Qt's headers: <QWidget>, <QtCore/QString>, <QtGui/qpainter.h>, <qglobal.h>.
QT_HEADER = re.compile(r"^(Qt[A-Za-z]*/)?(Q[A-Z][A-Za-z0-9]*|q[a-z0-9_]+\.h)$")
# Qt's types and namespaces: QWidget, QImage, Qt::AlignLeft, QT_VERSION.
QT_NAME = re.compile(r"\b(Q[A-Z]\w*[a-z]\w*|Qt(?=\s*::)|QT_[A-Z_]+)\b")
COMMENTS_AND_STRINGS = re.compile(
    r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)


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


def top_folder(tree, including, target):
    """The repository folder a quoted include lands in, or None when it names no file."""
    beside = os.path.normpath(os.path.join(os.path.dirname(including), target))
    rooted = os.path.normpath(os.path.join(tree, target))
    for candidate in (beside, rooted):
        if os.path.exists(candidate):
            relative = os.path.relpath(candidate, tree).replace(os.sep, "/")
            return None if relative.startswith("..") else relative.split("/")[0]
    return None


def is_public_platform_header(relative):
    return (relative.startswith("platform/") and relative.endswith((".h", ".hpp", ".inl")) and
            "/detail/" not in relative)


def check(tree):
    violations = []
    for relative, path in source_files(tree):
        with open(path, encoding="utf-8", errors="replace") as handle:
            text = handle.read()
        lines = text.splitlines()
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
            if bracket == '"' and relative.split("/")[0] in BOTTOM:
                folder = top_folder(tree, path, target)
                if folder and folder not in BOTTOM:
                    violations.append(f"{relative}:{number}: {relative.split('/')[0]}/ includes "
                                      f"the programs' folder {folder}/: {target}")
        if is_public_platform_header(relative):
            code = COMMENTS_AND_STRINGS.sub(blank, text).splitlines()
            for number, line in enumerate(code, 1):
                if INCLUDE.match(lines[number - 1]):
                    continue
                for name in QT_NAME.findall(line):
                    violations.append(f"{relative}:{number}: Qt type in a public platform "
                                      f"header: {name}")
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
