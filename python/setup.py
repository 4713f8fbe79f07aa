"""Builds the package with its prototypes made from the library's headers (include/qvx/*.h,
beside this folder in a source checkout, or $QVX_INCLUDE_DIR)."""

import importlib.util
import os
import pathlib

from setuptools import setup
from setuptools.command.build_py import build_py

HERE = pathlib.Path(__file__).resolve().parent


class BuildWithPrototypes(build_py):
    def run(self):
        super().run()
        # The generator alone: importing the package would load the library.
        found = importlib.util.spec_from_file_location("qvx_generate", HERE / "qvx" / "_generate.py")
        _generate = importlib.util.module_from_spec(found)
        found.loader.exec_module(_generate)

        include_dir = pathlib.Path(os.environ.get("QVX_INCLUDE_DIR", HERE.parent / "include" / "qvx"))
        target = pathlib.Path(self.build_lib) / "qvx" / "_prototypes.py"
        target.write_text(_generate.render(*_generate.read_headers(include_dir)), encoding="utf-8")


setup(cmdclass={"build_py": BuildWithPrototypes})
