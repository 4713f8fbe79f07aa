"""Makes qvx/_prototypes.py from the library's public headers (include/qvx/*.h).

Every declaration between QVX_API and its semicolon becomes one entry: the name, the ctypes
result and argument types, the parameter names and the reference comment above it. The
package never declares a prototype by hand, so none can drift from its header.

    python3 -m qvx._generate INCLUDE_DIR OUTPUT            # write the module
    python3 -m qvx._generate INCLUDE_DIR --check OUTPUT    # fail if it differs
"""

from __future__ import annotations

import pathlib
import re
import sys

# C value types and the ctypes that carry them.
VALUE_TYPES = {
    "void": "None",
    "int8_t": "ctypes.c_int8",
    "uint8_t": "ctypes.c_uint8",
    "int16_t": "ctypes.c_int16",
    "uint16_t": "ctypes.c_uint16",
    "int32_t": "ctypes.c_int32",
    "uint32_t": "ctypes.c_uint32",
    "int64_t": "ctypes.c_int64",
    "uint64_t": "ctypes.c_uint64",
    "int": "ctypes.c_int",
    "unsigned": "ctypes.c_uint",
    "unsigned int": "ctypes.c_uint",
    "long": "ctypes.c_long",
    "unsigned long": "ctypes.c_ulong",
    "size_t": "ctypes.c_size_t",
    "char": "ctypes.c_char",
    "float": "ctypes.c_float",
    "double": "ctypes.c_double",
    "QvxHandle": "ctypes.c_uint32",
    "QvxProgress": "Progress",
}
# Pointers with a type of their own; any other pointer is a plain address (c_void_p).
POINTER_TYPES = {
    "char": "ctypes.c_char_p",
    "void": "ctypes.c_void_p",
    "FILE": "ctypes.c_void_p",
    "QvxSupportedMobile": "ctypes.POINTER(SupportedMobile)",
    "QvxI2CRequest": "ctypes.POINTER(I2CRequest)",
}

_COMMENT = re.compile(r"/\*.*?\*/", re.S)
_DECLARATION = re.compile(
    r"QVX_API\s+(?P<result>[^;]*?)\s*QVX_CALL\s+(?P<name>\w+)\s*\((?P<params>[^;]*?)\)\s*;", re.S)
_DATA = re.compile(r"QVX_API\s+extern\s+(?P<type>[^;]*?)\s*\b(?P<name>\w+)\s*;", re.S)


class HeaderError(ValueError):
    pass


def ctype_of(declaration: str, where: str) -> str:
    """The ctypes expression for a C type such as 'const uint8_t *'."""
    text = re.sub(r"\bconst\b", " ", declaration)
    pointers = text.count("*")
    base = " ".join(text.replace("*", " ").split())
    if pointers == 0:
        if base not in VALUE_TYPES:
            raise HeaderError(f"{where}: no ctypes type for '{declaration.strip()}'")
        return VALUE_TYPES[base]
    if pointers == 1:
        if base in POINTER_TYPES:
            return POINTER_TYPES[base]
        if base in VALUE_TYPES and VALUE_TYPES[base].startswith("ctypes."):
            return f"ctypes.POINTER({VALUE_TYPES[base]})"
    return "ctypes.c_void_p"


def split_parameter(text: str, where: str) -> tuple[str, str]:
    """('const uint8_t *', 'data') from 'const uint8_t *data'."""
    match = re.match(r"(?P<type>.*?[\s*])(?P<name>\w+)\s*$", text.strip())
    if not match:
        raise HeaderError(f"{where}: cannot read the parameter '{text.strip()}'")
    return match.group("type"), match.group("name")


def comment_before(text: str, start: int) -> str:
    """The comment that ends right before a declaration, without its markers."""
    before = text[:start].rstrip()
    if not before.endswith("*/"):
        return ""
    opening = before.rfind("/*")
    body = before[opening + 2:-2]
    if body.lstrip().startswith("----"):
        return ""
    lines = [re.sub(r"^\s*\*? ?", "", line).rstrip() for line in body.splitlines()]
    return "\n".join(line for line in lines).strip()


def read_headers(include_dir: pathlib.Path):
    functions, data = [], []
    for header in sorted(include_dir.glob("*.h")):
        raw = header.read_text(encoding="utf-8")
        # Blank the comments (keeping offsets) so a declaration in a comment is not taken.
        code = _COMMENT.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), raw)
        code = re.sub(r"^\s*#.*$", lambda m: " " * len(m.group(0)), code, flags=re.M)
        for match in _DECLARATION.finditer(code):
            where = f"{header.name}: {match.group('name')}"
            params = []
            text = " ".join(match.group("params").split())
            if text not in ("", "void"):
                for piece in text.split(","):
                    # A variadic function takes its fixed arguments typed, the rest as given.
                    if piece.strip() == "...":
                        break
                    ctype, name = split_parameter(piece, where)
                    params.append((name, ctype_of(ctype, where)))
            functions.append({
                "name": match.group("name"),
                "result": ctype_of(match.group("result"), where),
                "params": params,
                "doc": comment_before(raw, match.start()),
                "header": header.name,
            })
        for match in _DATA.finditer(code):
            declaration = match.group("type")
            where = f"{header.name}: {match.group('name')}"
            data.append({"name": match.group("name"), "type": ctype_of(declaration, where),
                         "header": header.name})
    if not functions:
        raise HeaderError(f"no declarations found in {include_dir}")
    return functions, data


def render(functions, data) -> str:
    out = ['"""The exported functions and data words of the qvx library, as its headers declare',
           "them. Made by qvx/_generate.py from include/qvx/*.h at build time: do not edit.",
           '"""', "", "import ctypes", "",
           "", "class SupportedMobile(ctypes.Structure):",
           '    _fields_ = [("identifier", ctypes.c_uint32), ("text", ctypes.c_char_p)]', "", "",
           "class I2CRequest(ctypes.Structure):",
           "    pass  # filled by the caller as raw bytes; see WSendI2CCommand", "", "",
           "Progress = ctypes.CFUNCTYPE(None, ctypes.c_uint16, ctypes.c_uint16, ctypes.c_uint16)",
           "", "# name: (result type, ((parameter name, type), ...), header, reference comment)",
           "FUNCTIONS = {"]
    for f in functions:
        params = "".join(f"({n!r}, {t}), " for n, t in f["params"])
        out.append(f"    {f['name']!r}: ({f['result']}, ({params}), {f['header']!r},")
        out.append(f"        {f['doc']!r}),")
    out.append("}")
    out.append("")
    out.append("# name: (ctypes type of the word, header)")
    out.append("DATA = {")
    for d in data:
        out.append(f"    {d['name']!r}: ({d['type']}, {d['header']!r}),")
    out.append("}")
    return "\n".join(out) + "\n"


def main(argv: list[str]) -> int:
    if len(argv) not in (2, 3) or (len(argv) == 3 and argv[1] != "--check"):
        print(__doc__, file=sys.stderr)
        return 2
    include_dir = pathlib.Path(argv[0])
    output = pathlib.Path(argv[-1])
    text = render(*read_headers(include_dir))
    if len(argv) == 3:
        if not output.exists() or output.read_text(encoding="utf-8") != text:
            print(f"{output} does not match {include_dir}", file=sys.stderr)
            return 1
        return 0
    output.write_text(text, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
