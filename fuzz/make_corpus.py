#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into corpus/exec and corpus/ini.

The seeds are settings files: the examples, every value form of the five
settings, the encodings and byte-order marks the reader accepts, the three
line ends, and files that are damaged or merely odd. Run it again after
changing the seeds; the files it writes are committed.
"""
import hashlib
import pathlib

HERE = pathlib.Path(__file__).resolve().parent

INTEGERS = ["12", "-3", "+7", "0x1F", "0X1f", "$1f", "x1F", "-$10", "$FFFFFFFF",
            "-2147483648", "2147483647", "2147483648", "$1FFFFFFFF", "3.0", "1e3",
            "12abc", "1 2", "", "0", "-0", "+", "-", "$", "0x", "X", "007", "3 ; three"]
DEPTHS = ["20", "12.5", "-4.25", "2.5E1", "25e0", ".5", "5.", "12,5", "1,000.5", "$14",
          "0x14", "-", "E5", "1e", "1e+", ".", "-.", "127", "117", "500", "-10", "0",
          "-0", "1e308", "1.7976931348623157e308", "1.8e308", "1e400", "-1e400",
          "4.9e-324", "1e-400", "nan", "inf", "-infinity", "1" * 400, "0." + "0" * 400 + "1"]
BOOLS = ["0", "1", "2", "-1", "$FF", "true", "false", "yes", "no", ""]


def setup(**values):
    keys = {"Type": "Type", "Aspect": "Aspect rate", "Count": "Count",
            "Depth": "Depth", "Cryst": "Crystallized"}
    lines = ["[Setup]"] + [f"{keys[k]}={v}" for k, v in values.items()]
    return "\n".join(lines) + "\n"


def encodings(text):
    """The text in every form the reader accepts, and a few it must survive."""
    crlf = text.replace("\n", "\r\n")
    return {
        "utf8": text.encode(),
        "utf8-bom": b"\xef\xbb\xbf" + text.encode(),
        "crlf": crlf.encode(),
        "cr": text.replace("\n", "\r").encode(),
        "utf16le": b"\xff\xfe" + crlf.encode("utf-16-le"),
        "utf16be": b"\xfe\xff" + crlf.encode("utf-16-be"),
        "utf16le-odd": b"\xff\xfe" + crlf.encode("utf-16-le") + b"\x00",
        "utf16-nobom": crlf.encode("utf-16-le"),
    }


def examples():
    """The example settings files that come with the host."""
    return {f"example-{p.name}": p.read_bytes()
            for p in sorted((HERE.parent / "examples").glob("**/*.ini")) if p.is_file()}


def exec_seeds():
    seeds = {}
    for t in ["0", "1", "2", "3", "7", "-1"]:
        for a in ["0", "1", "2", "3"]:
            for c in ["1", "0"]:
                seeds[f"type{t}-grid{a}-cryst{c}"] = setup(Type=t, Aspect=a, Cryst=c).encode()
    for d in DEPTHS:
        seeds[f"depth-{d[:40]}"] = setup(Type="2", Depth=d, Cryst="0").encode()
    for n in ["0", "-2", "5", "2147483647", "-2147483648", "$7FFFFFFF"]:
        seeds[f"count-{n}"] = setup(Type="1", Count=n, Depth="500").encode()
    full = setup(Type="3", Aspect="1", Count="4", Depth="60", Cryst="0")
    for name, data in encodings(full).items():
        seeds[f"full-{name}"] = data
    seeds["commented"] = ("; settings\n\n[Other]\nType=2\n[ setup ]\n  TYPE  =  1  \n"
                          "aspect rate = 2\n[Setup]\nCount=9\n").encode()
    seeds["empty"] = b""
    seeds["bom-utf8"] = b"\xef\xbb\xbf"
    seeds["bom-utf16le"] = b"\xff\xfe"
    seeds["bom-utf16be"] = b"\xfe\xff"
    seeds["nul"] = b"\x00" * 64
    seeds["invalid-utf8"] = b"[Setup]\nType=\xc3\x28\nCount=\xff\xfe\x80\n\xed\xa0\x80=1\n"
    seeds.update(examples())
    return seeds


def ini_seeds():
    seeds = {}
    for v in INTEGERS:
        seeds[f"int-{v}"] = setup(Type=v, Count=v, Cryst=v).encode()
    for v in DEPTHS:
        seeds[f"float-{v[:40]}"] = setup(Depth=v).encode()
    for v in BOOLS:
        seeds[f"bool-{v}"] = setup(Cryst=v).encode()
    rules = ("key=before any section\n[Setup]\n; comment\n\n  Count = 3  \nCount=4\nCount\n"
             "AspectRate=1\nAspect  rate=2\nType=1=2\n[setup]\nDepth=9\n[Setup\nType=3\n"
             "[]\n=5\n[Setup]\nCrystallized=0\n")
    for name, data in encodings(rules).items():
        seeds[f"rules-{name}"] = data
    seeds["empty"] = b""
    seeds["bom-utf8"] = b"\xef\xbb\xbf"
    seeds["bom-utf16le"] = b"\xff\xfe"
    seeds["bom-utf16be"] = b"\xfe\xff"
    seeds["utf16le-lone-surrogates"] = b"\xff\xfe" + "[Setup]\r\nType=1\r\n".encode("utf-16-le") + \
        b"\x00\xd8=\x001\x00\r\x00\n\x00\x00\xdc"
    seeds["nul"] = b"[Setup]\x00\nType\x00=1\nCount=\x003\n"
    seeds["invalid-utf8"] = b"[Setup]\nType=\xc3\x28\n\xf8\x88\x80\x80\x80=1\nDepth=1\xc2\xa05\n"
    seeds.update(examples())
    return seeds


def write(target, seeds):
    out = HERE / "corpus" / target
    out.mkdir(parents=True, exist_ok=True)
    for old in out.iterdir():
        old.unlink()
    for name, data in seeds.items():
        safe = "".join(c if c.isalnum() or c in "-._" else "_" for c in name)
        digest = hashlib.sha1(data).hexdigest()[:8]
        (out / f"{safe}-{digest}").write_bytes(data)


write("exec", exec_seeds())
write("ini", ini_seeds())
