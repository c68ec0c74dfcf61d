#!/usr/bin/env python3
"""Runs scripts/depcheck on small source trees and checks its verdict and messages.

    depcheck_test.py path/to/scripts/depcheck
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
      "slack/internal/Wire.h": '#include <QString>\n#include "Generated.h"\n',
      "slack/internal/Wire.cpp": '#include "Wire.h"\n',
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
]


def run(depcheck, files, *args):
    with tempfile.TemporaryDirectory() as root:
        src = Path(root) / "src"
        for name, text in files.items():
            (src / name).parent.mkdir(parents=True, exist_ok=True)
            (src / name).write_text(text)
        return subprocess.run([sys.executable, depcheck, *args, str(src)], capture_output=True, text=True)


def main():
    depcheck = sys.argv[1]
    failures = 0
    for name, files, code, present, absent in CASES:
        result = run(depcheck, files)
        wrong = [f"exit {result.returncode}, expected {code}"] if result.returncode != code else []
        wrong += [f"missing: {text}" for text in present if text not in result.stdout]
        wrong += [f"unexpected: {text}" for text in absent if text in result.stdout]
        if wrong:
            failures += 1
            print(f"FAIL {name}:\n  " + "\n  ".join(wrong) + "\n--- output:\n" + result.stdout + result.stderr)
        else:
            print(f"ok   {name}")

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
