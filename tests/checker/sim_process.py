"""velt-mdb-sim as a separate process for the checker's tests, with its command socket."""

import re
import socket
import subprocess
import time


class SimServer:
    """velt-mdb-sim on free loopback ports, with its command socket."""

    def __init__(self, sim, *extra):
        self.proc = subprocess.Popen(
            [sim, "--listen", "tcp:127.0.0.1:0", "--control", "tcp:127.0.0.1:0", "--no-stdin",
             *extra], stdin=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        self.port = self.control = None
        deadline = time.monotonic() + 10
        while (self.port is None or self.control is None) and time.monotonic() < deadline:
            line = self.proc.stderr.readline()
            if m := re.search(r"listening on tcp:127\.0\.0\.1:(\d+)", line):
                self.port = int(m.group(1))
            if m := re.search(r"commands on tcp:127\.0\.0\.1:(\d+)", line):
                self.control = int(m.group(1))
        if self.port is None or self.control is None:
            raise RuntimeError("velt-mdb-sim did not start")

    def command(self, line):
        with socket.create_connection(("127.0.0.1", self.control), timeout=10) as s:
            s.sendall((line + "\n").encode())
            reply = b""
            while not re.search(rb"(^|\n)(ok|error: [^\n]*)\n$", reply):
                chunk = s.recv(4096)
                if not chunk:
                    break
                reply += chunk
        return reply.decode()

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)
        self.proc.stderr.close()
