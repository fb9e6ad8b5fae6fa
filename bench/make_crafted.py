#!/usr/bin/env python3
"""Writes the crafted files of the memory benchmark: a few megabytes of boxes
that each claim far more records than their bytes hold.

    bench/make_crafted.py OUTPUT_FOLDER [NAME ...]

Without names every file is written. Each file is a valid walk for the
parser: an ftyp, a movie and, for trun.mp4, one fragment before a sparse mdat.
"""
import os
import struct
import sys


def box(kind, body=b""):
    return struct.pack(">I", 8 + len(body)) + kind.encode("latin-1") + body


def full(kind, body=b"", version=0, flags=0):
    return box(kind, struct.pack(">I", version << 24 | flags) + body)


def u8(v):
    return struct.pack(">B", v)


def u16(v):
    return struct.pack(">H", v)


def u32(v):
    return struct.pack(">I", v)


MATRIX = b"".join(u32(w) for w in (0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000))
FTYP = box("ftyp", b"isom" + u32(0x200) + b"isomiso2mp41")


def mvhd(next_track=2):
    return full("mvhd", u32(0) + u32(0) + u32(1000) + u32(0) + u32(0x10000) + u16(0x100) + bytes(10) + MATRIX +
                bytes(24) + u32(next_track))


def tkhd(track_id=1):
    return full("tkhd", u32(0) + u32(0) + u32(track_id) + u32(0) + u32(0) + bytes(8) + u16(0) + u16(0) + u16(0) +
                u16(0) + MATRIX + u32(0) + u32(0), flags=3)


def mdhd():
    return full("mdhd", u32(0) + u32(0) + u32(1000) + u32(0) + u16(0x55C4) + u16(0))


def hdlr(handler):
    return full("hdlr", b"\0\0\0\0" + handler.encode() + bytes(12) + b"\0")


def empty_tables():
    return (full("stts", u32(0)) + full("stsc", u32(0)) + full("stsz", u32(0) + u32(0)) + full("stco", u32(0)))


def track(handler, stsd_body, tables=None, track_id=1, extra=b""):
    media_header = full("vmhd", bytes(8), flags=1) if handler == "vide" else full("smhd", bytes(4))
    stbl = box("stbl", full("stsd", stsd_body) + (empty_tables() if tables is None else tables))
    minf = box("minf", media_header + stbl)
    return box("trak", tkhd(track_id) + extra + box("mdia", mdhd() + hdlr(handler) + minf))


def movie(*children):
    return FTYP + box("moov", mvhd() + b"".join(children))


def visual_entry(kind, boxes):
    # 78 bytes of visual sample entry fields after the header.
    fields = (bytes(6) + u16(1) + bytes(16) + u16(16) + u16(16) + u32(0x480000) + u32(0x480000) + u32(0) + u16(1) +
              bytes(32) + u16(24) + u16(0xFFFF))
    return box(kind, fields + boxes)


def audio_entry(kind, boxes):
    fields = bytes(6) + u16(1) + bytes(8) + u16(2) + u16(16) + u16(0) + u16(0) + u32(8000 << 16)
    return box(kind, fields + boxes)


def avcc_file():
    # 31 sequence parameter sets of length 0, no picture parameter sets.
    one = box("avcC", u8(1) + u8(66) + u8(0) + u8(30) + u8(0xFF) + u8(0xE0 | 31) + u16(0) * 31 + u8(0))
    return movie(track("vide", u32(1) + visual_entry("avc1", one * 50000)))


def hvcc_file():
    # One array of 29 sequence parameter sets of length 0.
    head = u8(1) + u8(1) + u32(0x60000000) + bytes(6) + u8(90) + u16(0xF000) + u8(0xFC) + u8(0xFD) + u8(0xF8) + \
        u8(0xF8) + u16(0) + u8(0x0F)
    one = box("hvcC", head + u8(1) + u8(0x80 | 33) + u16(29) + u16(0) * 29)
    return movie(track("vide", u32(1) + visual_entry("hvc1", one * 40000)))


def esds_file():
    decoder = u8(4) + u8(13) + u8(0x40) + u8(0x15) + bytes(3) + u32(0) + u32(0)
    one = full("esds", u8(3) + u8(3 + len(decoder)) + u16(1) + u8(0) + decoder)
    return movie(track("soun", u32(1) + audio_entry("mp4a", one * 150000)))


def keys_file():
    keys = full("keys", u32(500000) + (u32(8) + b"mdta") * 500000)
    return movie(box("meta", hdlr("mdta") + keys))


def tref_file():
    tref = box("tref", box("hint") * 500000)
    return movie(track("vide", u32(0), extra=tref))


def udta_file():
    return movie(box("udta", box("\xa9nam", u16(0) + u16(0)) * 300000))


def tracks_file():
    # Each track claims 2^32 - 1 samples of one byte in one chunk.
    tables = (full("stts", u32(0)) + full("stsc", u32(1) + u32(1) + u32(0xFFFFFFFF) + u32(1)) +
              full("stsz", u32(1) + u32(0xFFFFFFFF)) + full("stco", u32(1) + u32(0)))
    one = track("vide", u32(0), tables)
    return movie(*([one] * 40000))


def headers_file():
    return box("free") * 500000


def trun_file(path):
    mvex = box("mvex", full("trex", u32(1) + u32(1) + u32(0) + u32(1) + u32(0)))
    head = movie(track("vide", u32(0)), mvex)
    # A run of 2^32 - 1 samples without per-sample fields; the track's
    # default size is one byte.
    traf = box("traf", full("tfhd", u32(1) + u32(1), flags=0x10) + full("trun", u32(0xFFFFFFFF) + u32(0), flags=1))
    moof = box("moof", full("mfhd", u32(1)) + traf)
    body = head + moof
    mdat_size = 64 << 20
    with open(path, "wb") as f:
        f.write(body + u32(mdat_size) + b"mdat")
        f.truncate(len(body) + mdat_size)


FILES = {
    "avcc.mp4": avcc_file,
    "hvcc.mp4": hvcc_file,
    "esds.mp4": esds_file,
    "keys.mp4": keys_file,
    "tref.mp4": tref_file,
    "udta.mp4": udta_file,
    "tracks.mp4": tracks_file,
    "headers.mp4": headers_file,
    "trun.mp4": None,
}


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name in sys.argv[2:] or FILES:
        path = os.path.join(out, name)
        if name == "trun.mp4":
            trun_file(path)
        else:
            with open(path, "wb") as f:
                f.write(FILES[name]())


if __name__ == "__main__":
    main()
