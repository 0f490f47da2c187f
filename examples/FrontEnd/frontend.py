#!/usr/bin/env python3
"""A minimal Zaf front end of velmotra-app, on Python's standard library only.

Usage: python3 frontend.py [--port BROKERPORT] [--seconds N] TESTRUN QUANTITY...

Finds the one program announced to the broker of this host, joins its Zaf server, starts TESTRUN
with its results stored, prints a line of the quantity names and then one line of their values per
data message, stops the run after N seconds (or when it ends), and ends the program with "quit".
Exit 0 when the run ran and its result file was written; else one line on stderr saying why, and
exit 1. docs/zaf.md walks through every message it sends and reads.
"""

import argparse
import os
import select
import socket
import struct
import sys
import time
import zlib

PROTOCOL_VERSION = 126

# Message kinds (the u32 at offset 0 of every message).
BROKER_QUERY, BROKER_REPLY2 = 2, 20
CONNECT, ACCEPT, REJECT, DISCONNECT = 4, 5, 6, 7
SUBSCRIBE, CONFIRM, READY, DATA = 8, 9, 10, 11
APP_MSG, DICT_DELTA, DICT_ACCEPT, ACCEPT2, DICT_DELTA2 = 15, 17, 18, 29, 30

COMMAND_CHANNEL = 2  # the core's commands and state messages
PERIOD_MS = 100  # one data message every 100 ms of wall-clock time

# Value formats by the type byte of a dictionary record (struct codes, byte order added later).
TYPE_FORMATS = {0: "d", 1: "f", 2: "i", 3: "I", 4: "h", 5: "H", 6: "b", 7: "B", 8: "q", 9: "Q"}


class Failure(Exception):
    """Why the front end gives up: the one line it prints."""


def header(kind, length):
    """The 16-byte header: kind, total length, then sender address and port, which we leave 0."""
    return struct.pack(">II8x", kind, length)


def tags(*entries):
    """A tag list: each "NAME=value" with a zero byte, ended by "$=$"."""
    return b"".join(e.encode() + b"\0" for e in entries + ("$=$",))


def text_at(data, pos):
    """The zero-terminated text at pos and the position behind its zero byte."""
    end = data.index(b"\0", pos)
    return data[pos:end], end + 1


def wire_format(type_byte, attr):
    """The struct code of a value from a record's type and attribute bytes."""
    if type_byte == 1 and attr & 0x08:
        return "f"  # a double that travels as float
    if type_byte == 1 and attr & 0x04:
        return "d"  # a double
    if type_byte not in TYPE_FORMATS:
        raise Failure("the program sent a quantity of unknown type %d" % type_byte)
    return TYPE_FORMATS[type_byte]


# ---- Finding the program ------------------------------------------------------------------------


def find_program(broker_port, timeout_s=5.0):
    """(address, TCP port) of the one velmotra-app that the broker of this host lists."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    query = tags("VER=%d" % PROTOCOL_VERSION, "QUERYTYPE=2", "CANREMOTE=1", "ISBROADCAST=0")
    query = header(BROKER_QUERY, 16 + len(query)) + query
    deadline = time.monotonic() + timeout_s
    programs = []
    try:
        # A program just started may not be announced yet: ask again for a while.
        while True:
            sock.sendto(query, ("127.0.0.1", broker_port))
            ready, _, _ = select.select([sock], [], [], 0.5)
            if ready:
                reply = sock.recv(65536)
                if len(reply) >= 20 and struct.unpack_from(">I", reply)[0] == BROKER_REPLY2:
                    programs = [p for p in broker_entries(reply) if p["app"] == b"Velmotra" and alive(p)]
                    if programs:
                        break
            if time.monotonic() > deadline:
                break
            time.sleep(0.2)
    finally:
        sock.close()
    if not programs:
        raise Failure("no velmotra-app is announced to the broker on UDP port %d" % broker_port)
    if len(programs) > 1:
        pids = ", ".join(p["PID"] for p in programs)
        raise Failure("%d programs are announced to the broker (processes %s): end all but one"
                      % (len(programs), pids))
    return programs[0]["addr"], programs[0]["port"]


def broker_entries(reply):
    """The servers of a broker reply: one record per server, the body of its announcement."""
    count = struct.unpack_from(">H", reply, 18)[0]
    pos, entries = 20, []
    for _ in range(count):
        length = struct.unpack_from(">H", reply, pos)[0]
        body = reply[pos + 4 : pos + length]
        pos += length
        entry = {"addr": socket.inet_ntoa(body[8:12]), "port": struct.unpack_from(">H", body, 12)[0]}
        at = 36
        for field in ("user", "host", "app", "description", "status"):
            entry[field], at = text_at(body, at)
        while at < len(body):
            tag, at = text_at(body, at)
            if tag == b"$=$":
                break
            name, _, value = tag.partition(b"=")
            entry[name.decode()] = value.decode()
        entries.append(entry)
    return entries


def alive(entry):
    """Whether the announced process still runs (the broker keeps a killed one for a while)."""
    try:
        os.kill(int(entry.get("PID", "0")), 0)
    except (ValueError, ProcessLookupError):
        return False
    except PermissionError:
        pass
    return True


# ---- The dictionary of quantities ------------------------------------------------------------------


class Dictionary:
    """The program's quantities in their dictionary order: a subscription names them by index."""

    def __init__(self):
        self.entries = []  # [name, unit, struct code, state]; state "", "new", "del"
        self.little_endian = True

    def index(self, name):
        for i, entry in enumerate(self.entries):
            if entry[0] == name:
                return i
        return -1

    def full(self, msg):
        kind = struct.unpack_from(">I", msg)[0]
        self.entries = []
        if kind == ACCEPT:
            self.little_endian = struct.unpack_from(">H", msg, 20)[0] == 1
            count, pos, name = struct.unpack_from(">H", msg, 24)[0], 26, b""
            for _ in range(count):
                type_byte, attr, _states, prefix = msg[pos : pos + 4]
                suffix, pos = text_at(msg, pos + 4)
                unit, pos = text_at(msg, pos)
                name = name[:prefix] + suffix
                self.entries.append([name, unit, wire_format(type_byte, attr), ""])
        else:  # ACCEPT2, its records zlib-compressed
            self.little_endian = msg[20] == 1
            count, size = struct.unpack_from(">II", msg, 24)
            self.stream(zlib.decompress(msg[36 : 36 + size]), count)

    def delta(self, msg):
        kind = struct.unpack_from(">I", msg)[0]
        if kind == DICT_DELTA:
            count, pos, name = struct.unpack_from(">H", msg, 16)[0], 18, b""
            for _ in range(count):
                first = msg[pos]
                if first == 254:  # deleted
                    self.entries[struct.unpack_from(">H", msg, pos + 1)[0]][3] = "del"
                    pos += 3
                    continue
                if first == 255:  # modified
                    index = struct.unpack_from(">H", msg, pos + 1)[0]
                    unit, pos = text_at(msg, pos + 3)
                    self.entries[index][1:3] = [unit, wire_format(msg[pos], msg[pos + 1])]
                else:  # new: its name shares `first` characters with the previous new one's
                    suffix, pos = text_at(msg, pos + 1)
                    unit, pos = text_at(msg, pos)
                    name = name[:first] + suffix
                    self.entries.append([name, unit, wire_format(msg[pos], msg[pos + 1]), "new"])
                pos += 3
        else:  # DICT_DELTA2
            count, size = struct.unpack_from(">II", msg, 16)
            self.stream(zlib.decompress(msg[28 : 28 + size]), count)
        # As the server does at its commit: deleted entries go, the rest sorted by name.
        self.entries = sorted((e for e in self.entries if e[3] != "del"), key=lambda e: e[0])
        for entry in self.entries:
            entry[3] = ""

    def stream(self, data, count):
        """The records of a compressed message, each padded to a multiple of 4 bytes."""
        pos, name, unit = 0, b"", b""
        for _ in range(count):
            length, kind = struct.unpack_from(">HB", data, pos)
            record = data[pos : pos + length]
            pos += length
            if kind == 1:  # an entry (every one of a full dictionary, a new one of a delta)
                type_byte, attr, _states, _first, same_unit, prefix = record[4:10]
                at = 10
                if not same_unit:
                    unit, at = text_at(record, at)
                suffix, _ = text_at(record, at)
                name = name[:prefix] + suffix
                self.entries.append([name, unit, wire_format(type_byte, attr), "new"])
            elif kind == 2:  # deleted
                self.entries[struct.unpack_from(">I", record, 4)[0]][3] = "del"
            elif kind == 3:  # modified
                index = struct.unpack_from(">I", record, 4)[0]
                unit, _ = text_at(record, 12)
                self.entries[index][1:3] = [unit, wire_format(record[8], record[9])]


# ---- The command connection ------------------------------------------------------------------------


class Connection:
    """The TCP command connection and the UDP socket the data messages come to."""

    def __init__(self, addr, port):
        self.udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.udp.bind(("", 0))
        self.tcp = socket.create_connection((addr, port), timeout=10)
        self.buf = b""
        self.pending = []  # application messages that came while we waited for another answer
        self.app_number = 0
        self.dictionary = Dictionary()
        self.subscription = None  # (subscription number, [(struct code, offset)])
        self.subs_number = 0
        # Our protocol version, the UDP port the data are to come to, the channels we want.
        data_port = self.udp.getsockname()[1]
        self.send(header(CONNECT, 24) + struct.pack(">HHI", PROTOCOL_VERSION, data_port, 1 << COMMAND_CHANNEL))
        msg = self.receive(10.0)
        if msg is None or struct.unpack_from(">I", msg)[0] not in (ACCEPT, ACCEPT2):
            raise Failure("the program did not accept the connection (not an allowed host, or too many "
                          "clients)")
        self.dictionary.full(msg)

    def send(self, msg):
        self.tcp.sendall(msg)

    def receive(self, timeout_s):
        """The next whole message of the command connection, or None after timeout_s."""
        deadline = time.monotonic() + timeout_s
        while len(self.buf) < 8 or len(self.buf) < struct.unpack_from(">I", self.buf, 4)[0]:
            left = max(0.0, deadline - time.monotonic())
            if not select.select([self.tcp], [], [], left)[0]:
                return None
            more = self.tcp.recv(1 << 16)
            if not more:
                raise EOFError
            self.buf += more
        length = struct.unpack_from(">I", self.buf, 4)[0]
        msg, self.buf = self.buf[:length], self.buf[length:]
        return msg

    def send_command(self, payload):
        """An application message on the command channel: number, channel, then the payload."""
        self.app_number += 1
        head = header(APP_MSG, 22 + len(payload)) + struct.pack(">IH", self.app_number, COMMAND_CHANNEL)
        self.send(head + payload)

    def subscribe(self, names):
        indices = [self.dictionary.index(n.encode()) for n in names]
        missing = [n for n, i in zip(names, indices) if i < 0]
        if missing:
            raise Failure("no quantity %s in the program's dictionary" % ", ".join(missing))
        # Period, messages kept for repeats, count, 0, the indices; no tag list.
        body = struct.pack(">HHHH", PERIOD_MS, 1, len(indices), 0)
        body += struct.pack(">%dI" % len(indices), *indices)
        self.send(header(SUBSCRIBE, 16 + len(body)) + body)
        self.subs_number = (self.subs_number + 1) % 256
        layout, offset = [], 24
        for i in indices:
            code = self.dictionary.entries[i][2]
            layout.append((code, offset))
            offset += struct.calcsize(code)
        self.subscription = (self.subs_number, layout)
        # The confirmation comes before any other answer; then we are ready for data number 1.
        while True:
            msg = self.receive(10.0)
            if msg is None:
                raise Failure("the program did not confirm the subscription")
            if struct.unpack_from(">I", msg)[0] == CONFIRM:
                break
            payload = self.handle(msg)
            if payload is not None:
                self.pending.append(payload)
        self.send(header(READY, 20) + struct.pack(">I", 1))

    def values(self, data):
        """The values of a data message, or None for one of an earlier subscription."""
        if self.subscription is None or len(data) < 24 or struct.unpack_from(">I", data)[0] != DATA:
            return None
        number, layout = self.subscription
        if data[21] != number:
            return None
        order = "<" if self.dictionary.little_endian else ">"
        return [struct.unpack_from(order + code, data, offset)[0] for code, offset in layout]

    def payloads(self):
        """The application messages of the command channel that have come, handling the others."""
        while self.pending:
            yield self.pending.pop(0)
        while True:
            msg = self.receive(0.0)
            if msg is None:
                return
            payload = self.handle(msg)
            if payload is not None:
                yield payload

    def handle(self, msg):
        """A message of the command connection: an application message, or None after doing its part."""
        kind = struct.unpack_from(">I", msg)[0]
        if kind in (DICT_DELTA, DICT_DELTA2):
            # The program's quantities changed (a test run's models declared theirs): the
            # subscription is gone until we accept the change and subscribe again.
            self.dictionary.delta(msg)
            self.subscription = None
            self.send(header(DICT_ACCEPT, 18) + struct.pack(">H", self.subs_number))
        elif kind == DISCONNECT:
            raise EOFError(text_at(msg, 16)[0].decode(errors="replace"))
        elif kind == APP_MSG and struct.unpack_from(">H", msg, 20)[0] == COMMAND_CHANNEL:
            return msg[22:]
        return None


def name_of(payload):
    """The name field of a command-channel message: up to 8 bytes, padded with zero bytes."""
    return payload[:8].split(b"\0")[0].decode(errors="replace")


def simstart(testrun):
    """Start TESTRUN storing its results from the start (flag 2), a normal run (mode 0)."""
    texts = [b"", os.environ.get("USER", "frontend").encode(), testrun.encode(), testrun.encode(), b"", b""]
    return b"simstart" + struct.pack(">BBxxi", 2, 0, 0) + b"".join(t + b"\0" for t in texts)


# ---- The run ---------------------------------------------------------------------------------------


def run(args):
    addr, port = find_program(args.port)
    conn = Connection(addr, port)
    try:
        return drive(conn, args)
    finally:
        quit_program(conn)


def drive(conn, args):
    conn.send_command(simstart(args.testrun))
    started = simulating = stop = file_end = None
    stop_sent = False
    deadline = time.monotonic() + 60  # for the start; once it simulates, N seconds more
    # Until the run has ended and, when it wrote one, its result file is closed ("dsse" may come
    # before or after "stop").
    while stop is None or (stop[23] > 0 and file_end is None):
        now = time.monotonic()
        if now > deadline:
            if simulating is None:
                raise Failure("the test run %s did not start within a minute" % args.testrun)
            raise Failure("the program did not report the end of the run and its result file")
        if simulating is not None and not stop_sent and now - simulating >= args.seconds:
            conn.send_command(b"Stop\0\0\0\0" + b"\0")  # the name field, then "not quick"
            stop_sent = True
        ready, _, _ = select.select([conn.tcp, conn.udp], [], [], 0.05)
        if conn.udp in ready:
            values = conn.values(conn.udp.recv(65536))
            if values is not None:
                print("\t".join("%.6g" % v for v in values), flush=True)
        for payload in conn.payloads():
            name = name_of(payload)
            if name == "start":
                started = now
            elif name == "ss2" and started is not None and simulating is None:
                # The state code at 16: 0 or more is the maneuver running, so the run simulates.
                if struct.unpack_from(">i", payload, 16)[0] >= 0:
                    simulating = now
                    deadline = now + args.seconds + 60
                    conn.subscribe(args.quantities)
                    print("\t".join(args.quantities), flush=True)
            elif name == "dsse" and started is not None:
                file_end = payload
            elif name == "stop" and started is not None:
                stop = payload
    if simulating is None:
        raise Failure("the test run %s did not start; the program's session log says why" % args.testrun)
    if stop[22]:
        raise Failure("errors were logged during the run; the program's session log says which")
    if stop[23] == 0:
        raise Failure("the run wrote no result file")
    if file_end[16]:
        name = text_at(file_end, 17)[0].decode(errors="replace")
        raise Failure("the result file %s was not finished" % name)
    return 0


def quit_program(conn):
    """Ends the program ("quit", not quick) and waits until it has closed the connection."""
    try:
        conn.send_command(b"quit\0\0\0\0" + b"\0\0")
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            msg = conn.receive(deadline - time.monotonic())
            if msg is not None:
                conn.handle(msg)
    except (EOFError, OSError):
        pass
    conn.tcp.close()
    conn.udp.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--port", type=int, default=int(os.environ.get("ZAFBROKERPORT", "12345")),
                        help="UDP port of the broker (default: ZAFBROKERPORT, else 12345)")
    parser.add_argument("--seconds", type=float, default=10.0,
                        help="stop the run after this long (default 10)")
    parser.add_argument("testrun", metavar="TESTRUN")
    parser.add_argument("quantities", metavar="QUANTITY", nargs="+")
    args = parser.parse_args()
    try:
        return run(args)
    except Failure as why:
        print("frontend: %s" % why, file=sys.stderr)
    except EOFError as why:
        reason = ": %s" % why if str(why) else ""
        print("frontend: the program closed the connection%s" % reason, file=sys.stderr)
    except OSError as why:
        print("frontend: %s" % why, file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
