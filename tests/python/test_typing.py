"""The package and the README's examples are clean under ``mypy --strict``,
and the examples run. Needs Debian's mypy; skipped without it unless
SOLVERS_REQUIRE_MYPY is set, as CI sets it."""

import os
import re
import subprocess
import sys
from pathlib import Path

import pytest

import bisplit_sumchain

README = Path(__file__).resolve().parents[2] / "README.md"


def examples():
    return re.findall(r"```python\n(.*?)```", README.read_text(), re.S)


def mypy_strict(tmp_path, *targets):
    if not os.environ.get("SOLVERS_REQUIRE_MYPY"):
        pytest.importorskip("mypy")
    package_root = Path(bisplit_sumchain.__file__).resolve().parents[1]
    environment = {**os.environ, "MYPYPATH": str(package_root)}
    environment.pop("LD_PRELOAD", None)  # mypy's own extensions are not the module's
    done = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--no-error-summary",
                           "--cache-dir", str(tmp_path / "cache"), *targets],
                          capture_output=True, text=True, env=environment, check=False)
    assert (done.returncode, done.stdout) == (0, "")


def test_the_package_is_strictly_typed(tmp_path):
    mypy_strict(tmp_path, "-p", "bisplit_sumchain")


def test_the_readme_examples_are_strictly_typed_and_run(tmp_path):
    files = []
    for number, code in enumerate(examples()):
        files.append(tmp_path / f"example_{number}.py")
        files[-1].write_text(code)
        exec(compile(code, str(files[-1]), "exec"), {})
    assert files
    mypy_strict(tmp_path, *map(str, files))
