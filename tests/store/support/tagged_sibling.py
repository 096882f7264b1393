"""A sibling program of the suite on one of its tagged-record files, driven line by line.

Each command on stdin is answered by one line on stdout ("ok ..." or "error ...").
  open PATH            opens the file read-write, without any lock, and keeps the handle
  write TAG2 TEXT      through the kept handle: its record 'Z'/TAG2 set to TEXT (24 bytes) as an
                       update sets it, the header summed, the file written back
  close                closes the kept handle
  hold PATH            opens the file and takes its exclusive lock (flock), kept until release
  release              lets the held file go
  loop PATH TAG2 N     N updates, each under the exclusive lock of a handle opened for it:
                       record 'Z'/TAG2 set to loop-0 ... loop-(N-1)
"""

import fcntl
import os
import struct
import sys
import time

RECORD_SIZE = 24


def records(data):
    at = 4
    while at + 4 <= len(data):
        length = struct.unpack_from("<H", data, at + 2)[0]
        if length <= 4:
            return
        yield at, length
        at += length


def put(data, tag1, tag2, payload):
    """The record set as an update sets it: overwritten at its size, else deleted and appended."""
    for at, length in records(data):
        if data[at] != tag1 or data[at + 1] != tag2:
            continue
        if length - 4 == len(payload):
            data[at + 4:at + length] = payload
            break
        data[at] = 0xFF
    else:
        data += bytes([tag1, tag2]) + struct.pack("<H", len(payload) + 4) + payload
    struct.pack_into("<I", data, 8, len(data))
    struct.pack_into("<I", data, 0, sum(data[4:]) & 0xFFFFFFFF)


def update(fd, tag2, text):
    size = os.fstat(fd).st_size
    data = bytearray(os.pread(fd, size, 0))
    payload = text.encode("cp1252")[:RECORD_SIZE - 1].ljust(RECORD_SIZE, b"\0")
    put(data, ord("Z"), tag2, payload)
    os.pwrite(fd, bytes(data), 0)


def main():
    kept = None
    held = None
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        try:
            if words[0] == "open":
                kept = os.open(words[1], os.O_RDWR)
            elif words[0] == "write":
                update(kept, int(words[1]), words[2])
            elif words[0] == "close":
                os.close(kept)
                kept = None
            elif words[0] == "hold":
                held = os.open(words[1], os.O_RDWR)
                fcntl.flock(held, fcntl.LOCK_EX)
            elif words[0] == "release":
                os.close(held)
                held = None
            elif words[0] == "loop":
                for i in range(int(words[3])):
                    fd = os.open(words[1], os.O_RDWR)
                    fcntl.flock(fd, fcntl.LOCK_EX)
                    update(fd, int(words[2]), "loop-%d" % i)
                    os.close(fd)
                    time.sleep(0.002)
            else:
                raise ValueError("unknown command " + words[0])
            print("ok", flush=True)
        except Exception as error:  # the test reads the reason
            print("error %s" % error, flush=True)


if __name__ == "__main__":
    main()
