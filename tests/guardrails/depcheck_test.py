#!/usr/bin/env python3
"""Runs scripts/depcheck on small source trees and checks its verdict and messages.

    depcheck_test.py path/to/scripts/depcheck [C++ compiler]

With a compiler the link check runs too, on object files compiled from small
sources into the places CMake gives them.
"""

import subprocess
import sys
import tempfile
from pathlib import Path

# name, files (path under src/ -> text), expected exit code, texts the output must hold, texts it must not
CASES = [
    ("clean tree",
     {"base/Clock.h": "",
      "platform/Keys.h": '#include "base/Clock.h"\n',
      "platform/sim/SimKeys.cpp": '#include "platform/Keys.h"\n#include "platform/real/X.h"\n',
      "platform/real/X.h": '#include "base/Clock.h"\n',
      "slack/Slack.h": '#include "platform/Keys.h"\n#include "slack/internal/Wire.h"\n',
      "slack/internal/Wire.h": '#include <QString>\n#include "Generated.h"\n#include "slack/Slack.h"\n',
      "slack/internal/Wire.cpp": '#include "Wire.h"\n',
      "tools/Tools.h": '#include <base/Clock.h>\n#include <Tools.h>\n',
      "panel/Panel.cpp": '#include "slack/Slack.h"\n#include "base/Clock.h"\n'},
     0, [], ["cycle"]),
    ("cycle through three folders",
     {"panel/Model.h": '#include "dock/Dock.h"\n',
      "dock/Dock.h": "\n#include \"tools/Tools.h\"\n",
      "tools/Tools.cpp": '#include "base/Clock.h"\n  #  include "panel/Model.h"\n#include "Tools.h"\n',
      "tools/Tools.h": "",
      "base/Clock.h": "",
      "slack/Slack.h": '#include "panel/Model.h"\n'},
     1, ["cycle between dock, panel, tools",
         'panel -> dock (1 include), e.g. src/panel/Model.h:1: #include "dock/Dock.h"',
         'dock -> tools (1 include), e.g. src/dock/Dock.h:2: #include "tools/Tools.h"',
         'tools -> panel (1 include), e.g. src/tools/Tools.cpp:2: #include "panel/Model.h"'],
     ["slack ->", "base"]),
    ("backends count as the platform layer, so sim including real is no cycle",
     {"platform/sim/A.h": '#include "platform/real/B.h"\n',
      "platform/real/B.h": '#include "platform/sim/A.h"\n'},
     0, [], ["cycle"]),
    ("base includes the platform layer",
     {"base/Clock.cpp": '#include "base/Clock.h"\n#include "platform/sim/SimClock.h"\n',
      "base/Clock.h": "",
      "platform/sim/SimClock.h": ""},
     1, ['src/base/Clock.cpp:2: #include "platform/sim/SimClock.h": base may include only base, not platform'], []),
    ("platform includes a feature",
     {"platform/real/Hot.cpp": '#include "panel/Model.h"\n', "panel/Model.h": ""},
     1, ['src/platform/real/Hot.cpp:1: #include "panel/Model.h": platform may include only base and platform, not panel'],
     []),
    ("a feature includes another one's internals",
     {"slack/internal/Wire.h": "",
      "slack/Slack.h": '#include "slack/internal/Wire.h"\n',
      "mail/Mail.cpp": '#include "slack/Slack.h"\n#include "slack/internal/Wire.h"\n#include "../slack/internal/Wire.h"\n'},
     1, ['src/mail/Mail.cpp:2: #include "slack/internal/Wire.h": internal to slack',
         'src/mail/Mail.cpp:3: #include "../slack/internal/Wire.h": internal to slack'], ["src/slack/Slack.h"]),
    ("a cycle through an angle-bracket include of our own header",
     {"panel/Model.h": "#include <tools/Tools.h>\n#include <QString>\n",
      "tools/Tools.h": "",
      "tools/Tools.cpp": '#include "panel/Model.h"\n'},
     1, ["cycle between panel, tools", "panel -> tools (1 include), e.g. src/panel/Model.h:1: #include <tools/Tools.h>"],
     []),
]

# Link-level cases: name, sources (path under src/ -> text), object files (path
# under src/ -> C++ compiled into the build folder as CMake places it), extra
# build files (path under build/ -> text), expected exit code, texts the output
# must hold, texts it must not.
MODEL = "struct Model {\n    void go();\n    void tilingRows();\n    static int staticMetaObject;\n    void changed();\n};\n"
LINK_CASES = [
    ("a member declared by the panel and defined by a feature makes a cycle the includes do not show",
     {"panel/Model.h": MODEL,
      "panel/Model.cpp": '#include "panel/Model.h"\n',
      "panel/Rows.cpp": '#include "panel/Model.h"\n',
      "tiling/Rows.cpp": '#include "panel/Model.h"\n'},
     {"panel/Model.cpp": MODEL + "void Model::go() {}\n",
      "panel/Rows.cpp": MODEL + "void rows(Model& m) { m.tilingRows(); }\n",
      "tiling/Rows.cpp": MODEL + "void Model::tilingRows() { go(); }\n"},
     {},
     1, ["cycle between panel, tiling",
         "panel -> tiling (1 symbol), e.g. src/panel/Rows.cpp needs Model::tilingRows() from src/tiling/Rows.cpp",
         "tiling -> panel (1 include), e.g. src/tiling/Rows.cpp:1: #include \"panel/Model.h\"",
         "tiling -> panel (1 symbol), e.g. src/tiling/Rows.cpp needs Model::go() from src/panel/Model.cpp"],
     []),
    ("the same members defined where they are declared; an object whose source went counts for nothing",
     {"panel/Model.h": MODEL,
      "panel/Model.cpp": '#include "panel/Model.h"\n',
      "tiling/Rows.cpp": '#include "panel/Model.h"\n'},
     {"panel/Model.cpp": MODEL + "void Model::go() { changed(); }\nvoid Model::tilingRows() {}\n",
      "tiling/Rows.cpp": MODEL + "void rows(Model& m) { m.tilingRows(); m.go(); }\n",
      "tiling/Gone.cpp": MODEL + "void Model::changed() {}\n"},
     {},
     0, [], ["cycle"]),
    ("meta-object code counts as the folder of the header it was read from",
     {"panel/Model.h": MODEL,
      "panel/Model.cpp": '#include "panel/Model.h"\n',
      "tiling/Rows.cpp": '#include "panel/Model.h"\n'},
     {"panel/Model.cpp": MODEL + "void Model::go() { tilingRows(); }\n",
      "tiling/Rows.cpp": MODEL + "void Model::tilingRows() { changed(); }\n",
      "../delvane_app_autogen/mocs_compilation.cpp": MODEL + "int Model::staticMetaObject = 1;\nvoid Model::changed() {}\n"},
     {"delvane_app_autogen/ABCDEF/moc_Model.cpp":
          '#include <memory>\n#include "../../../src/panel/Model.h"\n'
          "const QMetaObject Model::staticMetaObject = { {\n"},
     1, ["cycle between panel, tiling",
         "tiling -> panel (1 symbol), e.g. src/tiling/Rows.cpp needs Model::changed() "
         "from src/panel/Model (meta-object code)"],
     []),
    ("the base layer links a platform symbol",
     {"base/Clock.cpp": "", "platform/Keys.cpp": ""},
     {"base/Clock.cpp": "int keys();\nint clock() { return keys(); }\n",
      "platform/Keys.cpp": "int keys() { return 1; }\n"},
     {},
     1, ["src/base/Clock.cpp: needs keys() from src/platform/Keys.cpp: base may link only base, not platform"], []),
]


def write(root, files):
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)


def run(depcheck, files, *args, objects=None, build_files=None, compiler=None):
    with tempfile.TemporaryDirectory() as root:
        src = Path(root) / "src"
        write(src, files)
        if objects is not None:
            build = Path(root) / "build"
            target = build / "CMakeFiles" / "delvane_app.dir" / "src"
            for name, code in objects.items():
                source = Path(root) / "code" / name
                write(source.parent, {source.name: code})
                (target / name).parent.mkdir(parents=True, exist_ok=True)
                subprocess.run([compiler, "-c", "-x", "c++", str(source), "-o", str(target / (name + ".o"))],
                               check=True)
            write(build, build_files or {})
            args = ("--objects", str(build), *args)
        return subprocess.run([sys.executable, depcheck, *args, str(src)], capture_output=True, text=True)


def judge(name, result, code, present, absent):
    wrong = [f"exit {result.returncode}, expected {code}"] if result.returncode != code else []
    wrong += [f"missing: {text}" for text in present if text not in result.stdout]
    wrong += [f"unexpected: {text}" for text in absent if text in result.stdout]
    if wrong:
        print(f"FAIL {name}:\n  " + "\n  ".join(wrong) + "\n--- output:\n" + result.stdout + result.stderr)
        return 1
    print(f"ok   {name}")
    return 0


def main():
    depcheck = sys.argv[1]
    compiler = sys.argv[2] if len(sys.argv) > 2 else None
    failures = 0
    for name, files, code, present, absent in CASES:
        failures += judge(name, run(depcheck, files), code, present, absent)
    if compiler:
        for name, files, objects, build_files, code, present, absent in LINK_CASES:
            result = run(depcheck, files, objects=objects, build_files=build_files, compiler=compiler)
            failures += judge(name, result, code, present, absent)
        result = run(depcheck, {"base/A.h": ""}, objects={}, build_files={"build.ninja": ""}, compiler=compiler)
        failures += judge("a build folder without objects", result, 1, [], [])
        if "no object files of src/" not in result.stderr:
            failures += 1
            print("FAIL a build folder without objects: no word of it\n" + result.stderr)
    else:
        print("skip the link cases: no compiler given")

    graph = run(depcheck, CASES[1][1], "--graph")
    expected = "dock -> tools 1\npanel -> dock 1\nslack -> panel 1\ntools -> base 1\ntools -> panel 1\n"
    if graph.returncode != 0 or graph.stdout != expected:
        failures += 1
        print(f"FAIL --graph:\n{graph.stdout}{graph.stderr}--- expected:\n{expected}")
    else:
        print("ok   --graph")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
