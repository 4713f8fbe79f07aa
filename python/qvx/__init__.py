"""qvx for Python: drive a GSM phone or wireless module over a serial cable.

    import qvx

    with qvx.Port.sim(profile="off") as port:        # or qvx.Port("COM1")
        port.enter_service_mode("boot")
        print(port.eelite[1])                         # Block(version=..., data=b"...")
        port.backup("eelite.txt")

Every exported function of the library is also reachable as it is, with its C prototype:
`qvx.lib.WPingMobile(handle)`. Failures of the Pythonic layer raise `qvx.Error`, which carries
the library's function identifier, error number and their texts.
"""

from __future__ import annotations

import contextlib
import ctypes
import os
import tempfile
from collections.abc import Callable, Iterator, MutableMapping
from typing import NamedTuple, Optional

from . import _library
from ._library import LibraryNotFound, PROTOTYPES

__all__ = ["lib", "Error", "Port", "Block", "BlockStore", "LibraryNotFound", "SEND_ONLY",
           "doc", "version", "last_error", "Progress"]

lib = _library.Library(_library.load())

TEXT_SIZE = 80
FRAME_DATA_SIZE = 32
INVALID_HANDLE = 0xFFFFFFFF
Progress = PROTOTYPES.Progress


def _is_send_only(name: str, header: str, comment: str) -> bool:
    # The reference comment says so; where it is silent, the library's naming rule: a
    # send-only builder ends in "Command", and its twin without the suffix waits for the
    # answer (the builders of the command catalog all are such).
    text = comment.lower()
    # "Returns 1 when written" is how a reference comment says that only the write counts.
    if any(words in text for words in ("send-only", "send only", "no answer awaited",
                                       "waits for no answer", "does not wait", "1 when written")):
        return True
    if not name.endswith("Command"):
        return False
    return name[:-len("Command")] in PROTOTYPES.FUNCTIONS or header == "commands.h"


#: The functions that only send their request: 1 means the frame went out, not that the phone
#: answered.
SEND_ONLY = frozenset(name for name, (_r, _p, header, comment) in PROTOTYPES.FUNCTIONS.items()
                      if _is_send_only(name, header, comment))


def doc(name: str) -> str:
    """The reference comment of an exported function, as its header gives it."""
    return PROTOTYPES.FUNCTIONS[name][3]


def version() -> str:
    """The library's version text, such as "QVX 95 Library V4.72 EGold"."""
    buffer = ctypes.create_string_buffer(TEXT_SIZE)
    lib.WLibraryVersion(buffer)
    return buffer.value.decode("latin-1")


class Error(Exception):
    """A failed library call: the last-error word and what the library says of it."""

    def __init__(self, what: str, word: int):
        self.word = word
        self.function_id = word >> 16
        self.number = word & 0xFFFF
        text = ctypes.create_string_buffer(TEXT_SIZE)
        function = ctypes.create_string_buffer(TEXT_SIZE)
        lib.WComGetErrorString(word, text)
        lib.WComGetErrorFunction(word, function)
        self.text = text.value.decode("latin-1")
        self.function = function.value.decode("latin-1")
        self.what = what
        super().__init__(f"{what}: {self.text} (error {self.number} in {self.function}, "
                         f"identifier {self.function_id})")


class StoreError(Error):
    """A failed block-store call: the store-error number and its text as well."""

    def __init__(self, what: str, word: int):
        self.store_error = lib.GiveLastEeError()
        self.store_text = lib.GiveEeErrorStringToErrorNum(self.store_error).decode("latin-1")
        super().__init__(what, word)
        self.args = (f"{self.args[0]}; store error {self.store_error}: {self.store_text}",)


def last_error() -> int:
    """The process's last-error word, (function identifier << 16) | error number."""
    return lib.WComGetLastError()


def _failed(what: str, error: type = Error) -> Error:
    return error(what, lib.WComGetLastError())


def _port_index(name) -> int:
    if isinstance(name, int):
        return name
    text = str(name).upper()
    if text.startswith("COM") and text[3:].isdigit() and 1 <= int(text[3:]) <= 10:
        return int(text[3:]) - 1
    raise ValueError(f"a port is COM1 to COM10 (or its index 0 to 9), not {name!r}")


class Block(NamedTuple):
    version: int
    data: bytes


class BlockStore(MutableMapping):
    """One of the phone's block stores (EELITE or EEFULL) as a mapping of block id to Block."""

    def __init__(self, port: "Port", name: str):
        self._port, self._name = port, name
        self._info = getattr(lib, f"WGive{name}BlockVersionAndSize")
        self._read = getattr(lib, f"WRead{name}Block")
        self._write = getattr(lib, f"WWrite{name}Block")
        self._delete = getattr(lib, f"WDelete{name}DataBlock")
        self._highest = getattr(lib, f"WGive{name}MaxBlockId")

    def _size(self, block_id: int) -> Optional[tuple[int, int]]:
        size, version = ctypes.c_uint16(), ctypes.c_uint8()
        if not self._info(self._port.handle, block_id, ctypes.byref(size), ctypes.byref(version)):
            return None
        return size.value, version.value

    def __getitem__(self, block_id: int) -> Block:
        known = self._size(block_id)
        if known is None:
            raise KeyError(block_id)
        size, version = ctypes.c_uint16(), ctypes.c_uint8()
        buffer = (ctypes.c_uint8 * max(known[0], 1))()
        if not self._read(self._port.handle, block_id, ctypes.byref(size), ctypes.byref(version),
                          buffer):
            raise _failed(f"reading {self._name} block {block_id}", StoreError)
        return Block(version.value, bytes(buffer[:size.value]))

    def __setitem__(self, block_id: int, block) -> None:
        if not isinstance(block, Block):
            old = self._size(block_id)
            block = Block(old[1] if old else 0, bytes(block))
        data = (ctypes.c_uint8 * max(len(block.data), 1)).from_buffer_copy(block.data or b"\0")
        if not self._write(self._port.handle, block_id, len(block.data), block.version, data):
            raise _failed(f"writing {self._name} block {block_id}", StoreError)

    def __delitem__(self, block_id: int) -> None:
        if self._size(block_id) is None:
            raise KeyError(block_id)
        if not self._delete(self._port.handle, block_id):
            raise _failed(f"deleting {self._name} block {block_id}", StoreError)

    def highest_id(self) -> int:
        highest = ctypes.c_uint16()
        if not self._highest(self._port.handle, ctypes.byref(highest)):
            raise _failed(f"asking {self._name} for its highest block id", StoreError)
        return highest.value

    def __iter__(self) -> Iterator[int]:
        for block_id in range(self.highest_id() + 1):
            if self._size(block_id) is not None:
                yield block_id

    def __len__(self) -> int:
        return sum(1 for _ in self)


class Port:
    """An open port to one phone. Use it in a `with` block: it closes also on exceptions."""

    def __init__(self, name="COM1", baud: int = 115200):
        self.name = name if isinstance(name, str) else f"COM{_port_index(name) + 1}"
        self.handle = lib.WComOpen(_port_index(name), baud)
        if self.handle == INVALID_HANDLE:
            raise _failed(f"opening {self.name}")
        self.eelite = BlockStore(self, "Eelite")
        self.eefull = BlockStore(self, "Eefull")

    @classmethod
    def sim(cls, profile: Optional[str] = None, fast: bool = True, port="COM1",
            baud: int = 115200) -> "Port":
        """Opens a simulated phone through a temporary settings file that maps `port` to it.

        Profiles: "service" (the default), "off", "running", "blank", "dropout". `fast` puts
        the phone on virtual time: every wait on the port is over at once. A simulated phone
        stays with its port for the life of the process, as a phone on a cable does; the same
        port with another profile is another phone."""
        value = "sim:" + ("fast" if fast else "") + (":" if fast and profile else "") + (profile or "")
        name = f"COM{_port_index(port) + 1}"
        handle, path = tempfile.mkstemp(prefix="qvx-python-", suffix=".reg")
        previous = os.environ.get("QVX_SETTINGS")
        try:
            with os.fdopen(handle, "w") as settings:
                settings.write(f'[QVX_Library\\Ports]\n"{name}"="{value}"\n')
            os.environ["QVX_SETTINGS"] = path
            return cls(name, baud)
        finally:
            # The mapping is read when the port opens; the user's settings apply again after.
            if previous is None:
                os.environ.pop("QVX_SETTINGS", None)
            else:
                os.environ["QVX_SETTINGS"] = previous
            os.unlink(path)

    # ---- life cycle ------------------------------------------------------------------------
    def close(self) -> None:
        if self.handle != INVALID_HANDLE:
            lib.WComClose(self.handle)
            self.handle = INVALID_HANDLE

    def __enter__(self) -> "Port":
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def __del__(self):
        with contextlib.suppress(Exception):
            self.close()

    # ---- connection ------------------------------------------------------------------------
    def ping(self) -> bool:
        """True when the phone answers the QVX ping (it is in service mode)."""
        return lib.WPingMobile(self.handle) == 1

    def enter_service_mode(self, route: str = "boot") -> None:
        """Brings the phone into service mode: "boot" switches it on by the boot ROM (ignition,
        boot block), "at" switches running software over by AT command."""
        if route == "boot":
            if not lib.WInitServiceMode(self.handle, 0, 0):
                raise _failed("the boot route")
        elif route == "at":
            if not lib.WSetQVXMode(self.handle) or not lib.WPingMobile(self.handle):
                raise _failed("the AT route")
        else:
            raise ValueError(f"a route is 'boot' or 'at', not {route!r}")

    def at(self, command: str, attempts_pause_ms: int = 100) -> bool:
        """Runs an AT command on the plain channel (running software): True on OK, False on
        ERROR or no answer after ten attempts."""
        return lib.W_ATCommand(self.handle, command.encode("ascii"), attempts_pause_ms) >= 0

    # ---- memory ----------------------------------------------------------------------------
    def peek(self, address: int, count: int) -> bytes:
        """`count` bytes of phone memory from `address` (31 a frame)."""
        buffer = (ctypes.c_uint8 * max(count, 1))()
        if not lib.WPeekMemory(self.handle, address, address + count, buffer):
            raise _failed(f"reading {count} bytes at 0x{address:X}")
        return bytes(buffer[:count])

    def poke(self, address: int, data: bytes) -> None:
        """Writes `data` to phone memory from `address` (25 bytes a frame)."""
        buffer = (ctypes.c_uint8 * max(len(data), 1)).from_buffer_copy(bytes(data) or b"\0")
        if not lib.WPokeMemory(self.handle, address, address + len(data), buffer):
            raise _failed(f"writing {len(data)} bytes at 0x{address:X}")

    # ---- block stores through block text files ---------------------------------------------
    def backup(self, path, store: str = "eelite",
               progress: Optional[Callable[[int, int, int], None]] = None) -> None:
        """Writes every used block of the store ("eelite" or "eefull") to a block text file."""
        self._file_job(path, "w", f"WComWriteUsedBlocksFrom{store.capitalize()}ToFile",
                       progress, f"backing {store} up to {path}")

    def restore(self, path, store: str = "eelite",
                progress: Optional[Callable[[int, int, int], None]] = None) -> None:
        """Writes every block of a block text file back into the store."""
        self._file_job(path, "r", f"WComWriteFromFileTo{store.capitalize()}", progress,
                       f"restoring {store} from {path}")

    def _file_job(self, path, mode, function, progress, what) -> None:
        callback = Progress(progress) if progress else Progress()
        # The file must come from the library's own C runtime.
        file = lib.WFileOpen(os.fsencode(os.fspath(path)), mode.encode())
        if not file:
            raise OSError(f"{what}: cannot open {path}")
        try:
            ok = getattr(lib, function)(self.handle, file, callback)
        finally:
            lib.WFileClose(file)
        if not ok:
            raise _failed(what, StoreError)

    # ---- EES -------------------------------------------------------------------------------
    def ees_open(self) -> None:
        """Opens (or formats) the phone's EES area; the EES serves one port at a time."""
        if not lib.WEesInit(self.handle):
            raise _failed("opening the EES: " + lib.WEesGiveExtendedErrInformation().decode("latin-1"))

    def ees_read(self, block: int) -> bytes:
        length = ctypes.c_uint16()
        buffer = (ctypes.c_uint8 * 8192)()
        if not lib.WEesReadBlock(self.handle, block, ctypes.byref(length), buffer):
            raise _failed(f"reading EES block {block}: " +
                          lib.WEesGiveExtendedErrInformation().decode("latin-1"))
        return bytes(buffer[:length.value])

    def ees_write(self, block: int, data: bytes) -> None:
        buffer = (ctypes.c_uint8 * max(len(data), 1)).from_buffer_copy(bytes(data) or b"\0")
        if not lib.WEesWriteBlock(self.handle, block, len(data), buffer):
            raise _failed(f"writing EES block {block}: " +
                          lib.WEesGiveExtendedErrInformation().decode("latin-1"))

    def ees_delete(self, block: int) -> None:
        if not lib.WEesDeleteBlock(self.handle, block):
            raise _failed(f"deleting EES block {block}")

    # ---- trace -----------------------------------------------------------------------------
    @contextlib.contextmanager
    def trace(self, path) -> Iterator[None]:
        """Records every frame and raw byte on this port in a trace file while the block runs."""
        if not lib.WComStartDebugging(self.handle, os.fsencode(os.fspath(path))):
            raise _failed(f"starting a trace in {path}")
        try:
            yield
        finally:
            lib.WComStopDebugging(self.handle)
