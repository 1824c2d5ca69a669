"""The commands the module is compared with, from the build's bin folder
(BISPLIT_SUMCHAIN_BIN, which the CTest test sets), and instance files."""

import os
import subprocess
from pathlib import Path

import numpy as np
import pytest


@pytest.fixture(scope="session")
def bin_dir() -> Path:
    where = os.environ.get("BISPLIT_SUMCHAIN_BIN")
    if not where:
        pytest.fail("BISPLIT_SUMCHAIN_BIN names no folder of the built commands")
    return Path(where)


class Runner:
    def __init__(self, bin_dir: Path, scratch: Path):
        self.bin_dir = bin_dir
        self.scratch = scratch
        self.files = 0

    def file(self, text) -> Path:
        self.files += 1
        path = self.scratch / f"file{self.files}"
        path.write_bytes(text if isinstance(text, bytes) else text.encode())
        return path

    def bisplit_file(self, n, edges) -> Path:
        edges = np.asarray(edges, dtype=np.int64).reshape(-1, 2)
        body = "".join(f"{u} {v}\n" for u, v in edges.tolist())
        return self.file(f"{n} {len(edges)}\n{body}")

    def sumchain_file(self, L, R, values) -> Path:
        values = list(map(int, values))
        return self.file(f"{len(values)} {L} {R}\n" + " ".join(map(str, values)) + "\n")

    def solve(self, solver, path) -> str:
        """What `solver` prints for the instance in `path`."""
        with open(path, "rb") as given:
            done = subprocess.run([str(self.bin_dir / solver)], stdin=given, capture_output=True, check=True)
        return done.stdout.decode().strip()

    def run(self, program, *args) -> subprocess.CompletedProcess:
        return subprocess.run([str(self.bin_dir / program), *map(str, args)], capture_output=True, check=False)


@pytest.fixture
def run(bin_dir, tmp_path) -> Runner:
    return Runner(bin_dir, tmp_path)
