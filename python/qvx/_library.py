"""Finding and loading the shared library, and giving every export its prototype."""

from __future__ import annotations

import ctypes
import ctypes.util
import os
import pathlib
import sys

_PACKAGE = pathlib.Path(__file__).resolve().parent
# In a source checkout the package sits in python/ beside the headers and the build folders.
_CHECKOUT = _PACKAGE.parent.parent


def _prototypes():
    try:
        from . import _prototypes as made  # written when the package was built
        return made
    except ImportError:
        pass
    # Run from a source checkout without being installed: read the headers now.
    from . import _generate
    include_dir = _CHECKOUT / "include" / "qvx"
    if not include_dir.is_dir():
        raise ImportError("qvx: the package was built without its prototypes and no headers "
                          f"are at {include_dir}")
    namespace: dict = {}
    exec(compile(_generate.render(*_generate.read_headers(include_dir)), "_prototypes", "exec"),
         namespace)
    return _Namespace(namespace)


class _Namespace:
    def __init__(self, values: dict):
        self.__dict__.update(values)


PROTOTYPES = _prototypes()

if sys.platform == "win32":
    _NAMES = ["qvx.dll"]
else:
    _NAMES = ["libqvx.so.4", "libqvx.so"]


class LibraryNotFound(OSError):
    """The shared library is nowhere the package looked; the message lists the places."""


def _candidates() -> list[tuple[str, str]]:
    """(where it was looked for, path or name to load), in order."""
    found = []
    env = os.environ.get("QVX_LIBRARY")
    if env:
        found.append(("$QVX_LIBRARY", env))
        return found  # an explicit choice is not second-guessed
    system = ctypes.util.find_library("qvx")
    found.append(("the system's library search (ctypes.util.find_library)", system or ""))
    for build in sorted(_CHECKOUT.glob("build*")):
        for name in _NAMES:
            found.append((f"the build folder {build}", str(build / name)))
    return found


def load() -> ctypes.CDLL:
    tried = []
    for where, path in _candidates():
        if not path:
            tried.append(f"{where}: nothing found")
            continue
        if os.sep in path and not os.path.exists(path):
            tried.append(f"{where}: no {path}")
            continue
        try:
            return ctypes.CDLL(path)
        except OSError as error:
            tried.append(f"{where}: {path}: {error}")
    raise LibraryNotFound("qvx: cannot find the qvx library. Looked at:\n  " + "\n  ".join(tried) +
                          "\nSet $QVX_LIBRARY to the library's path.")


class Library:
    """Every exported function as an attribute with its argument and result types, and every
    exported data word as a ctypes value living in the library (`lib.dwServiceBaseAdr.value`).
    """

    def __init__(self, dll: ctypes.CDLL):
        self._dll = dll
        #: Names the headers declare that this library does not export (an older library).
        self.missing = []
        for name, (result, params, _header, _doc) in PROTOTYPES.FUNCTIONS.items():
            try:
                function = getattr(dll, name)
            except AttributeError:
                self.missing.append(name)
                continue
            function.restype = result
            function.argtypes = [ctype for _, ctype in params]
            setattr(self, name, function)
        for name, (ctype, _header) in PROTOTYPES.DATA.items():
            try:
                setattr(self, name, ctype.in_dll(dll, name))
            except ValueError:
                self.missing.append(name)

    @property
    def path(self) -> str:
        return self._dll._name
