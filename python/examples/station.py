"""A complete station sequence against the simulated phone: open the port, bring the phone
into service mode by the boot route, read what it is, back its calibration up, change a
block, restore and verify. Copy it and replace Port.sim(...) by Port("COM1") for a real phone.
"""

import pathlib
import sys
import tempfile

import qvx


def main() -> int:
    backup = pathlib.Path(tempfile.mkdtemp(prefix="qvx-station-")) / "eelite.txt"
    print("library:", qvx.version())
    with qvx.Port.sim(profile="off") as port:
        # 1. Service mode. A phone fresh from the line is switched off: only its boot ROM
        #    listens, so the boot route it is.
        if not port.ping():
            port.enter_service_mode("boot")
        print("in service mode")

        # 2. What it is: the firmware's own header in flash.
        print("software header:", port.peek(0x100000, 14).decode("latin-1"))

        # 3. Back the calibration up before touching anything.
        port.backup(backup, progress=lambda first, last, current: None)
        blocks = list(port.eelite)
        print(f"backed up {len(blocks)} EELITE blocks to {backup}")

        # 4. A calibration step that went wrong...
        block_id = blocks[0]
        good = port.eelite[block_id]
        port.eelite[block_id] = good._replace(data=bytes(len(good.data)))

        # 5. ...is undone from the backup, and checked.
        port.restore(backup)
        if port.eelite[block_id] != good:
            print("block", block_id, "differs after the restore", file=sys.stderr)
            return 1
        print(f"block {block_id} restored and verified")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except qvx.Error as error:
        print("station failed:", error, file=sys.stderr)
        sys.exit(1)
