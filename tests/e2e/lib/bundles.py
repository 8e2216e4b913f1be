"""Asset bundles in their documented layout, for the drivers' export folders.

A bundle is the 16-byte header ("vlab", version 0, chunks from offset 16, flags 0)
followed by chunk records (4-byte id, 64-bit big-endian length, data): any extra chunks
a case asks for, then "blob" with the files' bytes back to back, then "fdir" with one
directory entry per file (two reserved words, offset, size, extra, compression 0,
name length, name), in the order given. Cases that need a malformed bundle build a
valid one and change its bytes, or add chunks of their own.

Standard library only: drivers run on Debian's /usr/bin/python3.
"""

import os
import struct


def _bytes(data):
    return data.encode("utf-8") if isinstance(data, str) else data


def chunk(ident, data):
    """One chunk record: its four-byte id, its length and its data."""
    return _bytes(ident) + struct.pack(">Q", len(data)) + data


def bundle(entries, extra_chunks=()):
    """The bytes of a bundle holding entries, a list of (name, data) in the order given;
    names and data are bytes or text (UTF-8), and may be anything, '..' and drives
    included. extra_chunks, a list of (id, data), come before "blob"."""
    blob = b""
    directory = struct.pack(">I", len(entries))
    for name, data in entries:
        name, data = _bytes(name), _bytes(data)
        directory += struct.pack(">IIQQQBI", 0, 0, len(blob), len(data), 0, 0, len(name)) + name
        blob += data
    body = b"".join(chunk(ident, data) for ident, data in extra_chunks)
    return b"vlab" + struct.pack(">III", 0, 16, 0) + body + chunk(b"blob", blob) + chunk(b"fdir", directory)


def write(path, entries, extra_chunks=()):
    """Writes bundle(entries, extra_chunks) at path, creating its folder; returns the
    bytes written."""
    data = bundle(entries, extra_chunks)
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    return data
