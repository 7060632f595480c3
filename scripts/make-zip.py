#!/usr/bin/env python3
"""Writes a zip archive of the given files, each stored at the top level under the name given.

usage: make-zip.py OUTPUT NAME=PATH [NAME=PATH ...]

Entries are Deflate-compressed, in the order given, with no folder entries and a fixed date, so
the same inputs always give the same bytes. The Unix mode of each file is kept (the program and
the scripts stay executable after unzip).
"""
import os
import sys
import zipfile


def main() -> int:
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    output = sys.argv[1]
    tmp = output + ".tmp"
    with zipfile.ZipFile(tmp, "w", compression=zipfile.ZIP_DEFLATED) as archive:
        for spec in sys.argv[2:]:
            name, path = spec.split("=", 1)
            info = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = (os.stat(path).st_mode & 0o777 | 0o100000) << 16
            with open(path, "rb") as f:
                archive.writestr(info, f.read())
    os.replace(tmp, output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
