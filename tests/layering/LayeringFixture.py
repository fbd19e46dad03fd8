#!/usr/bin/env python3
"""Shows the layering check failing: plants one violation of each rule, beside files that
keep them, in a tree of its own with an allowance list of its own, and expects exactly the
planted lines to be reported.

Usage: LayeringFixture.py <check_layering.py>
"""

import importlib.util
import os
import sys
import tempfile

# "#include <" spelt in two pieces, so that a grep of the tree for Qt includes does not take
# this fixture's planted lines for real ones.
INC = "#include " + "<"

FILES = {
    # Planted: a Qt include outside platform/.
    "document/Planted.cpp": '#include "document/Planted.h"\n\n' + INC + "QWidget>\n",
    "document/Planted.h": "#pragma once\n",
    # Planted: a public platform header that names a Qt type and includes a Qt header.
    "platform/mfc/Exposed.h": "#pragma once\n" + INC + "QtGui/QImage>\nclass QImage;\n"
                              "QImage* Picture();\n",
    # Planted: the engine reaching into a program's folder, quoted from the root and beside it.
    "engine/Reach.cpp": '#include "document/Planted.h"\n#include "../settings/Options.h"\n',
    "settings/Options.h": "#pragma once\n",
    # Kept: Qt in platform sources and private headers, in comments and strings of public
    # headers, in tools/ and in the platform tests; the bottom including itself and the system.
    "platform/mfc/Window.cpp": INC + "QWidget>\n" + INC + "QtCore/qglobal.h>\n",
    "platform/mfc/detail/WindowWidget.h": "#pragma once\n" + INC + "QWidget>\nQWidget* W();\n",
    "platform/mfc/Window.h": "#pragma once\n// Drawn with a QPainter.\n"
                             "/* QImage\n   QPixmap */\nconst char* kName = \"QWidget\";\n"
                             "using QWORD = unsigned long long; // no Qt type\n"
                             "int QueryInterface();\n",
    "engine/Engine.cpp": '#include "engine/Engine.h"\n#include "engine_api/Api.h"\n'
                         '#include "platform/mfc/Window.h"\n#include <vector>\n'
                         '#include "generated/Missing.h"\n',
    "engine/Engine.h": "#pragma once\n",
    "engine_api/Api.h": "#pragma once\n",
    "tools/art/Art.cpp": INC + "QImage>\n",
    "tests/platform/mfc/WindowTest.cpp": INC + "QWidget>\n",
    "document/Uses.cpp": '#include "platform/mfc/Window.h"\n#include "engine/Engine.h"\n',
    # Planted: the model reaching up into the commands, and a folder without a floor.
    "document/Climbs.cpp": '#include "document/Planted.h"\n#include "editing/Command.h"\n',
    "gadgets/Gadget.cpp": '#include "document/Planted.h"\n',
    # Kept: a floor including itself, its own floor and those below; the listed upward include;
    # tests and tools including any floor; an include of the unlisted folder, reported once.
    "editing/Command.h": '#pragma once\n#include "document/Planted.h"\n#include "shell/Lock.h"\n',
    "properties/Allowed.cpp": '#include "editing/Command.h"\n#include "document/Planted.h"\n',
    "shell/Lock.h": "#pragma once\n",
    "app/Frame.cpp": '#include "editing/Command.h"\n#include "gadgets/Gadget.cpp"\n',
    "tests/editing/CommandTest.cpp": '#include "app/Frame.cpp"\n',
    # Planted: paths made from wide texts and read back as wide texts; kept: the helpers, narrow
    # texts, a comment and a division.
    "shell/Paths.cpp": 'std::filesystem::path a(L"/Vid\\u00e9os");\n'
                       "fs::path b = name.GetString();\n"
                       "const std::wstring c = folder.wstring();\n"
                       'auto d = folder / L"clip.mp4";\n'
                       "std::filesystem::path e{std::wstring(L\"x\")};\n"
                       "auto f = p.generic_wstring();\n"
                       "const std::filesystem::path g = NativePath(name.GetString());\n"
                       "const std::wstring h = WidePath(folder / \"clip.mp4\");\n"
                       'std::filesystem::path i("/narrow"), j = folder / "x";\n'
                       "// fs::path(L\"in a comment\").wstring()\n"
                       "int k = width / 2;\n",
    # Planted: an allowance whose include has gone.
    "properties/Gone.cpp": '#include "document/Planted.h"\n',
}

# The tree's own allowance list, in place of the real tree's.
ALLOWED = {
    ("properties/Allowed.cpp", "editing/Command.h"): "the fixture's listed upward include",
    ("properties/Gone.cpp", "editing/Command.h"): "an include that has gone",
}

EXPECTED = [
    "document/Planted.cpp:3: Qt header outside platform/: QWidget",
    "engine/Reach.cpp:1: engine/ includes the programs' folder document/: document/Planted.h",
    "engine/Reach.cpp:2: engine/ includes the programs' folder settings/: ../settings/Options.h",
    "platform/mfc/Exposed.h:2: Qt header in a public platform header: QtGui/QImage",
    "platform/mfc/Exposed.h:3: Qt type in a public platform header: QImage",
    "platform/mfc/Exposed.h:4: Qt type in a public platform header: QImage",
    "document/Climbs.cpp:2: document/ includes editing/ on a higher floor: editing/Command.h",
    "gadgets/Gadget.cpp:1: the folder gadgets/ has no floor in the order",
    "properties/Gone.cpp:1: allowed upward include no longer made: editing/Command.h",
    "shell/Paths.cpp:1: a path made from a wide text without NativePath",
    "shell/Paths.cpp:2: a path made from a wide text without NativePath",
    "shell/Paths.cpp:3: a path read as a wide text without WidePath",
    "shell/Paths.cpp:4: a path made from a wide text without NativePath",
    "shell/Paths.cpp:5: a path made from a wide text without NativePath",
    "shell/Paths.cpp:6: a path read as a wide text without WidePath",
]


def main(argv):
    location = importlib.util.spec_from_file_location("check_layering", argv[1])
    checker = importlib.util.module_from_spec(location)
    location.loader.exec_module(checker)
    checker.ALLOWED = ALLOWED
    with tempfile.TemporaryDirectory() as tree:
        for name, text in FILES.items():
            path = os.path.join(tree, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as handle:
                handle.write(text)
        found = sorted(checker.check(tree))
        exit_code = checker.main(["check_layering.py", tree])
    if found != sorted(EXPECTED) or exit_code != 1:
        print("expected:\n  " + "\n  ".join(sorted(EXPECTED)))
        print("found:\n  " + "\n  ".join(found))
        print(f"exit code {exit_code}, expected 1")
        return 1
    print(f"the check reports the {len(EXPECTED)} planted violations and nothing else")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
