#!/usr/bin/env python3
"""Runs scripts/format on a copy of itself in a small tree: --check names the files
that differ and fails, formatting makes the check pass, build folders stay untouched.

    format_test.py path/to/scripts/format path/to/.clang-format
"""

import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

TIDY = "int main()\n{\n    return 0;\n}\n"
UNTIDY = "int main(){return 0;}\n"


def main():
    script, style = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as root:
        root = Path(root)
        (root / "scripts").mkdir()
        shutil.copy(script, root / "scripts" / "format")
        shutil.copy(style, root / ".clang-format")
        files = {"src/a/Tidy.cpp": TIDY, "src/a/Untidy.h": UNTIDY, "tests/x/Untidy.c": UNTIDY,
                 "bench/Tidy.cpp": TIDY, "tests/build/Generated.cpp": UNTIDY, "src/notes.txt": UNTIDY}
        for name, text in files.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text)

        def run(*args):
            return subprocess.run(["bash", str(root / "scripts" / "format"), *args], capture_output=True, text=True)

        failures = []
        check = run("--check")
        listed = sorted(line.strip() for line in check.stderr.splitlines()[1:])
        if check.returncode != 1 or listed != ["src/a/Untidy.h", "tests/x/Untidy.c"]:
            failures.append(f"--check on an untidy tree: exit {check.returncode}\n{check.stderr}")
        fix = run()
        if fix.returncode != 0 or (root / "src/a/Untidy.h").read_text() != TIDY:
            failures.append(f"format did not rewrite src/a/Untidy.h: exit {fix.returncode}\n{fix.stderr}")
        for untouched in ("tests/build/Generated.cpp", "src/notes.txt"):
            if (root / untouched).read_text() != UNTIDY:
                failures.append(f"format rewrote {untouched}")
        again = run("--check")
        if again.returncode != 0 or again.stderr:
            failures.append(f"--check after formatting: exit {again.returncode}\n{again.stderr}")

    for failure in failures:
        print("FAIL " + failure)
    if not failures:
        print("ok   scripts/format")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
