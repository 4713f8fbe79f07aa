"""What a station script relies on: every export reachable with its prototype, errors that say
what failed, and the simulated phone through the Pythonic layer."""

import ctypes
import pathlib
import re

import pytest

import qvx

CHECKOUT = pathlib.Path(__file__).resolve().parents[2]


def exported_names():
    names = []
    for listing in sorted((CHECKOUT / "exports").glob("*.list")):
        for line in listing.read_text().splitlines():
            match = re.match(r"\s*([A-Za-z_]\w*)", line)
            if match and not line.lstrip().startswith("#"):
                names.append(match.group(1))
    return names


def test_every_exported_name_has_its_prototype():
    names = exported_names()
    assert names, "no export lists found"
    missing = [n for n in names if not hasattr(qvx.lib, n)]
    assert missing == []
    assert qvx.lib.missing == [], f"{qvx.lib.path} lacks what the headers declare"
    assert qvx.lib.WPeekMemory.argtypes == [ctypes.c_uint32, ctypes.c_uint32, ctypes.c_uint32,
                                            ctypes.POINTER(ctypes.c_uint8)]
    assert qvx.lib.WComOpen.restype is ctypes.c_uint32
    assert qvx.lib.WLibraryVersion.restype is ctypes.c_char_p
    assert qvx.lib.dwServiceBaseAdr.value == 0xE000
    assert qvx.lib.DSP_Funktest_Len.value > 0


def test_the_library_says_who_it_is():
    assert qvx.version() == "QVX 95 Library V4.72 EGold"
    # 1 from these means "sent"; from the others, "answered".
    assert {"WReadMemory", "WSetAfcNewCommand"} <= qvx.SEND_ONLY
    assert not {"WPingMobile", "WExecATCommand", "W_ATCommand", "WPeekMemory"} & qvx.SEND_ONLY
    assert qvx.doc("WExecATCommand"), "the reference comments come with the prototypes"


def test_a_failure_raises_with_the_librarys_texts():
    with pytest.raises(ValueError):
        qvx.Port("COM11")
    with pytest.raises(qvx.Error) as raised:
        qvx.Port.sim(profile="no-such-profile", port="COM9")
    error = raised.value
    assert (error.function_id, error.number) == (1, 1)
    assert error.function == "WComOpen"
    assert error.text == "Could not open serial device"
    assert "opening COM9" in str(error)


def test_ping_peek_and_poke():
    with qvx.Port.sim(port="COM1") as port:
        assert port.ping()
        assert port.peek(0x100000, 5) == b"QVXSW"
        port.poke(0x2000, bytes(range(40)))
        assert port.peek(0x2000, 40) == bytes(range(40))


def test_a_switched_off_phone_comes_up_by_the_boot_route():
    with qvx.Port.sim(profile="off", port="COM2") as port:
        assert not port.ping()
        port.enter_service_mode("boot")
        assert port.ping()


def test_blocks_backup_and_restore(workdir):
    with qvx.Port.sim(port="COM3") as port:
        ids = list(port.eelite)
        assert ids, "the service profile has calibrated blocks"
        first = port.eelite[ids[0]]
        seen = []
        port.backup(workdir / "eelite.txt", progress=lambda a, b, c: seen.append(c))
        assert seen == ids
        port.eelite[ids[0]] = first._replace(data=bytes(b ^ 0xFF for b in first.data))
        assert port.eelite[ids[0]] != first
        port.restore(workdir / "eelite.txt")
        assert port.eelite[ids[0]] == first
        with pytest.raises(KeyError):
            port.eelite[0xFFFE]


def test_ees_round_trip():
    with qvx.Port.sim(port="COM4") as port:
        port.ees_open()
        port.ees_write(7, b"\x01\x02\x03")
        assert port.ees_read(7) == b"\x01\x02\x03"
        port.ees_delete(7)
        with pytest.raises(qvx.Error):
            port.ees_read(7)


def test_the_trace_records_the_session(workdir):
    trace = workdir / "session.trace"
    with qvx.Port.sim(port="COM5") as port:
        with port.trace(trace):
            port.ping()
    assert trace.read_bytes().startswith(b"1: T:0 S:02 L:01 C:03 D:14\r\n2: T:")


def test_a_store_failure_carries_the_store_error():
    with qvx.Port.sim(profile="dropout", port="COM6") as port:
        with pytest.raises(qvx.Error):
            for _ in range(100):
                list(port.eefull)
