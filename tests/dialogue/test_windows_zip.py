"""The Windows zip as its user gets it: three files with no folder around
them, in the order of their names and naming no owner, text files that
Notepad of any Windows reads, and a stripped contest.exe whose version
resource names the product and its version, whose manifest asks for the
user's own rights, names the Windows versions it runs on and long paths,
and which has a stack protector and no time stamp.

The cases marked windows_zip, with the dialogue suite's options:

    pytest-3 tests/dialogue/test_windows_zip.py -m windows_zip --program=build-windows/contest.exe \
        --encoding=GBK --zip=ZIP --zip-version=VERSION

Each group of checks is a case of pytest's; a failing one lists each fault
in words.
"""
import os
import struct
import sys
import zipfile

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tools"))
from pe_version import Program, manifest, version_info  # noqa: E402

pytestmark = pytest.mark.windows_zip

BOM = b"\xef\xbb\xbf"
# Windows Vista, 7, 8, 8.1, and 10 and 11.
SUPPORTED_OS = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}": "Windows Vista",
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "Windows 7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "Windows 8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "Windows 8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "Windows 10 and 11",
}


def text_faults(name, data, bom):
    """What keeps a text file from reading right in Notepad, in words."""
    faults = []
    if bom and not data.startswith(BOM):
        faults.append(f"{name} does not begin with UTF-8's byte order mark")
    body = data[len(BOM):] if data.startswith(BOM) else data
    try:
        body.decode("utf-8")
    except UnicodeDecodeError as e:
        faults.append(f"{name} is not UTF-8: {e}")
    bare = body.replace(b"\r\n", b"").count(b"\n")
    if bare:
        faults.append(f"{name} has {bare} line feeds without a carriage return")
    if b"\r\n" not in body:
        faults.append(f"{name} has no Windows line ends at all")
    return faults


def version_faults(data, version):
    """What the program's version resource lacks, in words."""
    faults = []
    if not Program(data).stripped():
        faults.append("contest.exe keeps a symbol table or debugging sections")
    info = version_info(data)
    if info is None:
        return faults + ["contest.exe has no version resource"]
    numbers = tuple(int(n) for n in version.split(".")) + (0, 0, 0)
    for fixed in ("file", "product"):
        if info[fixed] != numbers[:4]:
            faults.append(f"the {fixed} version is {info[fixed]}, not {numbers[:4]}")
    wanted = {"ProductName": "contest", "ProductVersion": version, "FileVersion": version,
              "OriginalFilename": "contest.exe"}
    for key, value in wanted.items():
        if info["strings"].get(key) != value:
            faults.append(f"{key} is {info['strings'].get(key)!r}, not {value!r}")
    for key in ("FileDescription", "LegalCopyright"):
        if not info["strings"].get(key):
            faults.append(f"the version resource has no {key}")
    return faults


def manifest_faults(data):
    """What the program's manifest lacks, in words."""
    found = manifest(data)
    if found is None:
        return ["contest.exe has no application manifest"]
    faults = []
    if (found["level"], found["ui_access"]) != ("asInvoker", "false"):
        faults.append(f"the manifest asks for level {found['level']!r}, uiAccess "
                      f"{found['ui_access']!r}, not asInvoker without UI access")
    for guid, name in SUPPORTED_OS.items():
        if guid not in found["supported"]:
            faults.append(f"the manifest does not name {name} ({guid}) as supported")
    if found["long_paths"] != "true":
        faults.append(f"longPathAware is {found['long_paths']!r}, not 'true'")
    return faults


def build_faults(data):
    """What shows in contest.exe of how it was built, in words."""
    faults = []
    if Program(data).time_stamp != 0:
        faults.append(f"contest.exe has the time stamp {Program(data).time_stamp}, not 0")
    # MinGW-w64's stack protector reports a smashed stack with this text.
    if b"stack smashing detected" not in data:
        faults.append("contest.exe has no stack protector")
    return faults


# The extra fields that name a file's owner on Unix: Info-ZIP's old and new
# Unix fields and PKWARE's.
OWNER_FIELDS = {0x5855: "Info-ZIP Unix (old)", 0x7855: "Info-ZIP Unix", 0x7875: "Info-ZIP Unix uid/gid",
                0x000d: "PKWARE Unix"}


def extra_fields(extra):
    """The IDs of the extra fields of one header."""
    ids = []
    while len(extra) >= 4:
        field, size = struct.unpack("<HH", extra[:4])
        ids.append(field)
        extra = extra[4 + size:]
    return ids


def owner_faults(path, archive):
    """Who packed the zip, as it shows in its headers, and its files out of
    the order of their names, in words."""
    faults = []
    with open(path, "rb") as f:
        data = f.read()
    for info in archive.infolist():
        name_size, extra_size = struct.unpack("<HH", data[info.header_offset + 26:info.header_offset + 30])
        start = info.header_offset + 30 + name_size
        for where, extra in (("central", info.extra), ("local", data[start:start + extra_size])):
            for field in extra_fields(extra):
                if field in OWNER_FIELDS:
                    faults.append(f"{info.filename}'s {where} header names its owner "
                                  f"({OWNER_FIELDS[field]} field, 0x{field:04x})")
    names = archive.namelist()
    if names != sorted(names):
        faults.append(f"the zip's files stand as {names}, not in the order of their names")
    return faults


FILES = ["LICENSE.txt", "README.txt", "contest.exe"]


@pytest.fixture(scope="module")
def zip_file(pytestconfig):
    path, version = pytestconfig.getoption("zip"), pytestconfig.getoption("zip_version")
    if not path or not version:
        pytest.skip("the zip's cases need --zip=ZIP and --zip-version=VERSION, the version it was made of")
    return path, version


@pytest.fixture(scope="module")
def archive(zip_file):
    with zipfile.ZipFile(zip_file[0]) as opened:
        yield opened


def member(archive, name):
    if name not in archive.namelist():
        pytest.fail(f"the zip holds no {name}")
    return archive.read(name)


def no_faults(faults):
    assert not faults, "\n".join(faults)


def test_the_zip_holds_three_files_with_no_folder_around_them(archive):
    names = sorted(archive.namelist())
    no_faults([] if names == FILES else
              [f"the zip holds {names}, not LICENSE.txt, README.txt and contest.exe with no folder around them"])


@pytest.mark.parametrize("name, bom", [("README.txt", True), ("LICENSE.txt", False)])
def test_a_text_file_reads_right_in_notepad(archive, name, bom):
    no_faults(text_faults(name, member(archive, name), bom=bom))


def test_the_guide_names_the_file_the_prompts_and_the_version(archive, zip_file):
    guide = member(archive, "README.txt").decode("utf-8-sig", "replace")
    no_faults([f"README.txt does not mention {step!r}" for step in
               ("date.txt", "请按1-7的顺序输入序号以进行操作：", "输入错误，请重新输入:", f"contest {zip_file[1]} ")
               if step not in guide])


@pytest.mark.parametrize("faults_of", [
    pytest.param(lambda data, version: version_faults(data, version), id="stripped, with its version resource"),
    pytest.param(lambda data, version: manifest_faults(data), id="its manifest"),
    pytest.param(lambda data, version: build_faults(data), id="its stack protector and no time stamp"),
])
def test_the_program(archive, zip_file, faults_of):
    no_faults(faults_of(member(archive, "contest.exe"), zip_file[1]))


def test_the_zip_names_no_owner_and_keeps_its_files_in_order(archive, zip_file):
    no_faults(owner_faults(zip_file[0], archive))
