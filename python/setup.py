"""Builds the extension with CMake: python/CMakeLists.txt, which builds the library from the
folder above this one. Needs cmake, a C++17 compiler and pybind11's CMake package."""
import os
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        package_dir = Path(self.get_ext_fullpath(ext.name)).resolve().parent
        build_dir = Path(self.build_temp).resolve() / "cmake"
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(os.cpu_count() or 2))
        subprocess.run(["cmake", "-S", str(HERE), "-B", str(build_dir), "-DCMAKE_BUILD_TYPE=Release",
                        f"-DPython_EXECUTABLE={sys.executable}", f"-Dzu_py_package_dir={package_dir}"],
                       check=True)
        subprocess.run(["cmake", "--build", str(build_dir), "--target", "_zuresample", "-j", jobs],
                       check=True)


setup(ext_modules=[Extension("zuresample._zuresample", sources=[])], cmdclass={"build_ext": CMakeBuild})
