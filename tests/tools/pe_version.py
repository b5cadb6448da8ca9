#!/usr/bin/env python3
"""Reads what a Windows program says about itself: the version resource in
its resource section, as Explorer's Properties -> Details shows it, the
application manifest Windows reads as it starts the program, and whether a
symbol table is left in the file.

usage: python3 tests/tools/pe_version.py PROGRAM.exe
"""
import struct
import sys
import xml.etree.ElementTree as ElementTree

RT_MANIFEST = 24
RT_VERSION = 16
FIXED_SIGNATURE = 0xFEEF04BD
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"
SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"


class Program:
    """The headers of a PE file that the version resource is found through."""

    def __init__(self, data):
        if data[:2] != b"MZ":
            raise ValueError("no MZ header: not a Windows program")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        (_, sections, self.time_stamp, self.symbol_table, self.symbols, optional_size,
         _) = struct.unpack_from("<HHIIIHH", data, pe + 4)
        optional = pe + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        directories = optional + {0x10B: 96, 0x20B: 112}[magic]
        count = struct.unpack_from("<I", data, directories - 4)[0]
        self.resources = struct.unpack_from("<I", data, directories + 2 * 8)[0] if count > 2 else 0
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            name, size, address, raw_size, raw = struct.unpack_from("<8sIIII", data, table + 40 * i)
            self.sections.append((name.rstrip(b"\0").decode("latin-1"), address,
                                  max(size, raw_size), raw))
        self.data = data

    def offset(self, rva):
        """Where in the file the address rva is."""
        for _, address, size, raw in self.sections:
            if address <= rva < address + size:
                return raw + rva - address
        raise ValueError(f"address {rva:#x} is in no section")

    def stripped(self):
        """No COFF symbol table and no debugging sections (their long names
        stand in the symbol table's strings, as "/4")."""
        return (self.symbol_table == 0 and self.symbols == 0
                and not any(name.startswith("/") or name.startswith(".debug")
                            for name, *_ in self.sections))

    def resource(self, type_id):
        """The bytes of the first resource of type type_id, or None."""
        if self.resources == 0:
            return None
        base = self.offset(self.resources)
        entry = self._entry(base, 0, type_id)
        # Below the type: the resource's name, then its language.
        for _ in range(2):
            if entry is None or not entry & 0x80000000:
                return None
            entry = self._entry(base, entry & 0x7FFFFFFF, None)
        if entry is None or entry & 0x80000000:
            return None
        rva, size = struct.unpack_from("<II", self.data, base + entry)
        start = self.offset(rva)
        return self.data[start:start + size]

    def _entry(self, base, directory, wanted):
        """The entry of a resource directory with id wanted, or its first."""
        named, ids = struct.unpack_from("<HH", self.data, base + directory + 12)
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", self.data, base + directory + 16 + 8 * i)
            if wanted is None or (not name & 0x80000000 and name == wanted):
                return target
        return None


def _aligned(p):
    return (p + 3) & ~3


def _node(data, p):
    """One node of VS_VERSIONINFO: (key, value, children), and its end."""
    length, value_length, kind = struct.unpack_from("<HHH", data, p)
    end = p + length
    key_end = p + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[p + 6:key_end].decode("utf-16-le")
    q = _aligned(key_end + 2)
    children = []
    if kind == 1 and value_length:
        # A string runs to its node's end: compilers count its length in
        # bytes or in characters.
        value = data[q:end].decode("utf-16-le").split("\0")[0]
        q = end
    else:
        value = data[q:q + value_length]
        q = _aligned(q + value_length)
    while q < end:
        child, q = _node(data, q)
        children.append(child)
        q = _aligned(q)
    return (key, value, children), end


def version_info(data):
    """The version resource of program bytes data: a dict with "file" and
    "product", the fixed versions as tuples of four numbers, and "strings",
    the StringFileInfo values of its first language. None where the program
    has no version resource."""
    raw = Program(data).resource(RT_VERSION)
    if raw is None:
        return None
    (key, fixed, children), _ = _node(raw, 0)
    if key != "VS_VERSION_INFO":
        raise ValueError(f"version resource begins {key!r}")
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", fixed)
    if signature != FIXED_SIGNATURE:
        raise ValueError("no VS_FIXEDFILEINFO in the version resource")
    split = lambda ms, ls: (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    info = {"file": split(file_ms, file_ls), "product": split(product_ms, product_ls), "strings": {}}
    for child_key, _, tables in children:
        if child_key == "StringFileInfo" and tables:
            language, _, strings = tables[0]
            info["language"] = language
            info["strings"] = {name: value for name, value, _ in strings}
    return info


def manifest(data):
    """The application manifest of program bytes data: a dict with "level"
    and "ui_access" (requestedExecutionLevel), "supported" (the supportedOS
    GUIDs, in lower case) and "long_paths" (longPathAware's text). None where
    the program has no manifest resource."""
    raw = Program(data).resource(RT_MANIFEST)
    if raw is None:
        return None
    root = ElementTree.fromstring(raw)
    level = root.find(f"{ASM_V3}trustInfo/{ASM_V3}security/{ASM_V3}requestedPrivileges/"
                      f"{ASM_V3}requestedExecutionLevel")
    supported = root.findall(f"{COMPATIBILITY}compatibility/{COMPATIBILITY}application/"
                             f"{COMPATIBILITY}supportedOS")
    long_paths = root.find(f"{ASM_V3}application/{ASM_V3}windowsSettings/{SETTINGS_2016}longPathAware")
    return {"level": None if level is None else level.get("level"),
            "ui_access": None if level is None else level.get("uiAccess"),
            "supported": [entry.get("Id", "").lower() for entry in supported],
            "long_paths": None if long_paths is None else (long_paths.text or "").strip()}


def main():
    data = open(sys.argv[1], "rb").read()
    info = version_info(data)
    print("stripped:", Program(data).stripped())
    print("time stamp:", Program(data).time_stamp)
    print("manifest:", manifest(data))
    if info is None:
        print("no version resource")
        return 1
    print("file version:", ".".join(map(str, info["file"])))
    print("product version:", ".".join(map(str, info["product"])))
    for name, value in info["strings"].items():
        print(f"{name}: {value}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
