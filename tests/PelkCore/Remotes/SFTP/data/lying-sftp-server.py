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
#   a status whose message repeats the user's password (REFUSAL);
# - a folder whose path holds "unreadable" refuses to be read: its READDIRs are answered with
#   "Permission denied", as a file system that lets a folder be opened but not read does;
# - a folder whose path holds "crowded-N" lists N files of its own ("n0000001" on), a thousand
#   to an answer, whatever it holds;
# - a folder whose path holds "twice" names each of its entries twice.
# Every other request and answer goes through unchanged.
import struct
import sys
import subprocess
import threading

SERVER = '/usr/lib/openssh/sftp-server'
OPEN, READ, WRITE, LSTAT, FSTAT, OPENDIR, READDIR, STAT = 3, 5, 6, 7, 8, 11, 12, 17
STATUS, HANDLE, DATA, NAME, ATTRS = 101, 102, 103, 104, 105
END_OF_FILE, PERMISSION_DENIED, FAILURE = 1, 3, 4
REFUSAL = 'Quota check failed for user bob with password Passé-Straße-9'.encode('utf-8')
HAS_SIZE, HAS_OWNERS, HAS_PERMISSIONS, HAS_TIMES, HAS_EXTENDED = 0x1, 0x2, 0x4, 0x8, 0x80000000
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
listing = {}   # READDIR request id: the folder's path
listed = {}    # handle of a crowded folder: how many names it has listed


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
    if kind not in (OPEN, OPENDIR, READDIR, LSTAT, FSTAT, READ, WRITE, STAT):
        return
    (rid,) = struct.unpack_from('>I', body, 1)
    first, at = string(body, 5)
    with lock:
        if kind == OPENDIR and b'quota' in first:
            refused.add(rid)
            return
        if kind in (READ, WRITE):
            (offset,) = struct.unpack_from('>Q', body, at)
            if b'stalls' in handles.get(first, b'') and offset >= STALL_AFTER:
                held.add(rid)
        if kind in (OPEN, OPENDIR):
            opening[rid] = first
        elif kind == READDIR:
            listing[rid] = (first, handles.get(first, b''))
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


def status(rid, code, words):
    return bytes([STATUS]) + struct.pack('>II', rid, code) + struct.pack('>I', len(words)) + words + struct.pack('>I', 0)


def crowd(rid, handle, path):
    count = int(path.split(b'crowded-')[1].split(b'/')[0])
    done = listed.get(handle, 0)
    if done >= count:
        return status(rid, END_OF_FILE, b'End of file')
    now = min(1000, count - done)
    listed[handle] = done + now
    body = bytes([NAME]) + struct.pack('>II', rid, now)
    for number in range(done + 1, done + now + 1):
        name = b'n%07d' % number
        long = b'-rw-r--r--    1 ann      ann             0 Jan  1  2024 ' + name
        body += struct.pack('>I', len(name)) + name + struct.pack('>I', len(long)) + long
        body += struct.pack('>IQIII', HAS_SIZE | HAS_PERMISSIONS | HAS_TIMES, 0, 0o100644, 1704067200, 1704067200)
    return body


def attributes_end(body, at):
    (flags,) = struct.unpack_from('>I', body, at)
    at += 4
    at += 8 if flags & HAS_SIZE else 0
    at += 8 if flags & HAS_OWNERS else 0
    at += 4 if flags & HAS_PERMISSIONS else 0
    at += 8 if flags & HAS_TIMES else 0
    if flags & HAS_EXTENDED:
        (count,) = struct.unpack_from('>I', body, at)
        at += 4
        for _ in range(2 * count):
            at = string(body, at)[1]
    return at


def doubled(body):
    (rid, count) = struct.unpack_from('>II', body, 1)
    at = 9
    entries = []
    for _ in range(count):
        start = at
        at = string(body, at)[1]
        at = string(body, at)[1]
        at = attributes_end(body, at)
        entries.append(body[start:at])
    return bytes([NAME]) + struct.pack('>II', rid, 2 * count) + b''.join(e + e for e in entries)


def listing_answer(body, kind, rid):
    handle, path = listing.pop(rid)
    if b'unreadable' in path:
        return status(rid, PERMISSION_DENIED, b'Permission denied')
    if b'crowded-' in path:
        return crowd(rid, handle, path)
    if b'twice' in path and kind == NAME:
        return doubled(body)
    return body


def answer(body):
    kind = body[0]
    if kind < STATUS:
        return body
    (rid,) = struct.unpack_from('>I', body, 1)
    with lock:
        if rid in listing:
            return listing_answer(body, kind, rid)
        if rid in held:
            held.discard(rid)
            reading.pop(rid, None)
            return None
        if rid in refused:
            refused.discard(rid)
            words = struct.pack('>I', len(REFUSAL)) + REFUSAL + struct.pack('>I', 2) + b'en'
            return bytes([STATUS]) + struct.pack('>II', rid, FAILURE) + words
        if kind == HANDLE and rid in opening:
            handle = string(body, 5)[0]
            handles[handle] = opening.pop(rid)
            listed.pop(handle, None)  # a handle of a folder opened anew lists from its start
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
