"""Peer for the ID3v2 tests: writes and reads tags through mutagen's public API.

  write FILE VERSION ENCODING FIELDS_JSON [PICTURE_BYTES]
      FIELDS_JSON maps frame IDs to texts (COMM: the comment, WXXX: the link).
      A key "COMM:LANG:DESC" adds a comment with that language and description.
  read FILE
      prints "version N", then one line "ID HEX" per frame: the UTF-8 text in hex
      (COMM: its text, WXXX: its link, APIC: the picture's bytes).
  keys FILE
      prints "version N", then one line "KEY ENCODING HEX" per frame, KEY being mutagen's
      frame key (with a comment's description and language), ENCODING -1 for none; an
      APIC's HEX holds its MIME type, a zero byte, its picture type and its bytes.
"""
import json
import sys

try:
    from mutagen.id3 import APIC, COMM, ID3, WXXX, Frames
except ImportError:
    sys.exit("python3-mutagen is missing (scripts/install-deps installs it)")


def write(path, version, encoding, fields, picture):
    tag = ID3()
    for frame_id, text in fields.items():
        if frame_id == "COMM":
            tag.add(COMM(encoding=encoding, lang="eng", desc="", text=[text]))
        elif frame_id.startswith("COMM:"):
            _, lang, desc = frame_id.split(":")
            tag.add(COMM(encoding=encoding, lang=lang, desc=desc, text=[text]))
        elif frame_id == "WXXX":
            tag.add(WXXX(encoding=encoding, desc="", url=text))
        else:
            tag.add(Frames[frame_id](encoding=encoding, text=[text]))
    if picture:
        tag.add(APIC(encoding=encoding, mime="image/png", type=3, desc="cover",
                     data=b"\x89PNG" + bytes(range(256)) * (picture // 256 + 1)))
    tag.save(path, v2_version=version)


def read(path):
    tag = ID3(path, translate=False)
    print("version", tag.version[1])
    for frame in tag.values():
        if frame.FrameID == "APIC":
            data = frame.data
        elif frame.FrameID == "WXXX":
            data = frame.url.encode()
        elif hasattr(frame, "text"):
            data = "/".join(str(t) for t in frame.text).encode()
        else:
            data = b""
        print(frame.FrameID, data.hex())


def keys(path):
    tag = ID3(path, translate=False)
    print("version", tag.version[1])
    for key, frame in tag.items():
        if frame.FrameID == "APIC":
            data = frame.mime.encode() + b"\0" + bytes([frame.type]) + frame.data
        elif isinstance(getattr(frame, "text", None), str):  # lyrics: one text
            data = frame.text.encode()
        elif hasattr(frame, "text"):
            data = "/".join(str(t) for t in frame.text).encode()
        elif hasattr(frame, "url"):
            data = frame.url.encode()
        else:
            data = b""
        print(key.replace(" ", "_"), int(getattr(frame, "encoding", -1)), data.hex())


if __name__ == "__main__":
    if sys.argv[1] == "keys":
        keys(sys.argv[2])
    elif sys.argv[1] == "write":
        write(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), json.loads(sys.argv[5]),
              int(sys.argv[6]) if len(sys.argv) > 6 else 0)
    else:
        read(sys.argv[2])
