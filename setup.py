"""Builds the srgsegment Python package: the library's sources compiled into the
extension module itself, so the wheel needs no shared object beside it."""

import re
from pathlib import Path

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension, build_ext
from setuptools import setup

ROOT = Path(__file__).resolve().parent
VERSION = re.search(r"project\(srgsegment VERSION (\d+\.\d+\.\d+)", (ROOT / "CMakeLists.txt").read_text()).group(1)

# The list CMakeLists.txt builds the shared library from.
LIBRARY_SOURCES = [line.strip() for line in (ROOT / "cmake" / "library-sources.txt").read_text().splitlines()
                   if line.strip() and not line.startswith("#")]

core = Pybind11Extension(
    "srgsegment._core",
    ["python/src/core.cpp"] + LIBRARY_SOURCES,
    include_dirs=["img/include", "srg/include", "img/src", "srg/src"],
    define_macros=[("SRG_VERSION", f'"{VERSION}"'), ("NDEBUG", None)],
    # The library's own flags: results are defined bit for bit, so no fused
    # multiply-add and no fast-math; -O3 as in its release build.
    extra_compile_args=["-O3", "-ffp-contract=off", "-fno-fast-math", "-Wall", "-Wextra"],
    extra_link_args=["-Wl,--version-script=python/src/module.map"],
    cxx_std=17,
)

# The library's units compile in parallel, one per core (SRG_BUILD_JOBS=N to set).
ParallelCompile("SRG_BUILD_JOBS").install()

# The package's layout lives here rather than in pyproject.toml, where Debian 12's
# setuptools still calls it a beta feature.
setup(version=VERSION, package_dir={"": "python"}, packages=["srgsegment"], ext_modules=[core],
      cmdclass={"build_ext": build_ext})
