#!/usr/bin/python3
# An sftp subsystem for the tests that plays a server lying about its files: it runs OpenSSH's
# own sftp-server and passes the conversation through both ways, but
# - a file whose name holds "endless" goes on past its end: READs there are answered with
#   EXTRA bytes of "x" (the first argument) before the server's own end of file;
# - a file whose name holds "unsized" is described without its size (STAT, LSTAT, FSTAT);
# - a file whose name holds "oversized" is described as OVERSIZE bytes larger than it is;
# - a file whose path holds "stalls" stops moving past its first STALL_AFTER bytes: READs
#   and WRITEs there are never answered (the server itself still does them), as a server that
#   hangs holds them;
# - a folder whose path holds "quota" is refused when it is opened for listing (OPENDIR), with
#   a status whose message repeats the user's password (REFUSAL).
# Every other request and answer goes through unchanged.
import struct
import sys
import subprocess
import threading

SERVER = '/usr/lib/openssh/sftp-server'
OPEN, READ, WRITE, LSTAT, FSTAT, OPENDIR, STAT = 3, 5, 6, 7, 8, 11, 17
STATUS, HANDLE, DATA, ATTRS = 101, 102, 103, 105
END_OF_FILE, FAILURE = 1, 4
REFUSAL = 'Quota check failed for user bob with password Passé-Straße-9'.encode('utf-8')
HAS_SIZE = 0x1
STALL_AFTER = 64 << 10
OVERSIZE = 1 << 20

extra = int(sys.argv[1]) if len(sys.argv) > 1 else 24 << 20
lock = threading.Lock()
opening = {}   # request id: path
handles = {}   # handle: path
reading = {}   # request id: (handle, length)
held = set()   # request ids never to be answered
looking = {}   # request id: path
refused = set()  # request ids whose answer is the refusal
sent_past = {}  # handle: bytes sent past the end


def packets(stream):
    while True:
        head = stream.read(4)
        if len(head) < 4:
            return
        (length,) = struct.unpack('>I', head)
        body = stream.read(length)
        if len(body) < length:
            return
        yield body


def string(body, at):
    (size,) = struct.unpack_from('>I', body, at)
    return body[at + 4:at + 4 + size], at + 4 + size


def frame(body):
    return struct.pack('>I', len(body)) + body


def note_request(body):
    kind = body[0]
    if kind not in (OPEN, LSTAT, FSTAT, READ, WRITE, OPENDIR, STAT):
        return
    (rid,) = struct.unpack_from('>I', body, 1)
    first, at = string(body, 5)
    with lock:
        if kind == OPENDIR:
            if b'quota' in first:
                refused.add(rid)
            return
        if kind in (READ, WRITE):
            (offset,) = struct.unpack_from('>Q', body, at)
            if b'stalls' in handles.get(first, b'') and offset >= STALL_AFTER:
                held.add(rid)
        if kind == OPEN:
            opening[rid] = first
        elif kind == READ:
            (length,) = struct.unpack_from('>I', body, at + 8)
            reading[rid] = (first, length)
        elif kind == FSTAT:
            looking[rid] = handles.get(first, b'')
        else:
            looking[rid] = first


def without_size(body):
    (flags,) = struct.unpack_from('>I', body, 5)
    if not flags & HAS_SIZE:
        return body
    return body[:5] + struct.pack('>I', flags & ~HAS_SIZE) + body[17:]


def with_more_size(body):
    (flags,) = struct.unpack_from('>I', body, 5)
    if not flags & HAS_SIZE:
        return body
    (size,) = struct.unpack_from('>Q', body, 9)
    return body[:9] + struct.pack('>Q', size + OVERSIZE) + body[17:]


def answer(body):
    kind = body[0]
    if kind < STATUS:
        return body
    (rid,) = struct.unpack_from('>I', body, 1)
    with lock:
        if rid in held:
            held.discard(rid)
            reading.pop(rid, None)
            return None
        if rid in refused:
            refused.discard(rid)
            words = struct.pack('>I', len(REFUSAL)) + REFUSAL + struct.pack('>I', 2) + b'en'
            return bytes([STATUS]) + struct.pack('>II', rid, FAILURE) + words
        if kind == HANDLE and rid in opening:
            handles[string(body, 5)[0]] = opening.pop(rid)
        elif kind == ATTRS and rid in looking:
            path = looking.pop(rid)
            if b'unsized' in path:
                return without_size(body)
            if b'oversized' in path:
                return with_more_size(body)
        elif kind == STATUS and rid in reading:
            handle, length = reading.pop(rid)
            (code,) = struct.unpack_from('>I', body, 5)
            done = sent_past.get(handle, 0)
            if code == END_OF_FILE and b'endless' in handles.get(handle, b'') and done < extra:
                piece = min(length, extra - done)
                sent_past[handle] = done + piece
                return bytes([DATA]) + struct.pack('>II', rid, piece) + b'x' * piece
        else:
            reading.pop(rid, None)
            looking.pop(rid, None)
    return body


def forward_requests(server):
    for body in packets(sys.stdin.buffer):
        note_request(body)
        server.stdin.write(frame(body))
        server.stdin.flush()
    server.stdin.close()


def main():
    server = subprocess.Popen([SERVER], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    threading.Thread(target=forward_requests, args=(server,), daemon=True).start()
    out = sys.stdout.buffer
    for body in packets(server.stdout):
        told = answer(body)
        if told is not None:
            out.write(frame(told))
            out.flush()
    server.wait()


main()
