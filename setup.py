# The extension of the Python module, built from the library's sources and
# the module's glue (python/*.cpp) with pybind11's helpers; the rest is in pyproject.toml.
from pathlib import Path

from pybind11.setup_helpers import Pybind11Extension, build_ext
from setuptools import setup

root = Path(__file__).resolve().parent
library = sorted(str(p.relative_to(root)) for p in (root / "certified").glob("*/*.cpp"))
glue = sorted(str(p.relative_to(root)) for p in (root / "python").glob("*.cpp"))
# What setuptools leaves behind goes under build/, beside the CMake builds and
# ignored as they are, not into the source folders.
scratch = Path("build") / "python-setuptools"
(scratch / "egg").mkdir(parents=True, exist_ok=True)

setup(
    ext_modules=[
        Pybind11Extension(
            "bisplit_sumchain._core",
            [*glue, *library],
            include_dirs=[str(root)],
            cxx_std=17,
            extra_compile_args=["-O3"],
        )
    ],
    cmdclass={"build_ext": build_ext},
    options={"build": {"build_base": str(scratch)}, "egg_info": {"egg_base": str(scratch / "egg")}},
)
