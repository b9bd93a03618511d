#!/usr/bin/python3
"""velt-mdb-check end to end: its JUnit report read back by junitparser (Debian's
python3-junitparser), on the library's simulated bus and against velt-mdb-sim over TCP.

    check_report_test.py VELT_MDB_CHECK VELT_MDB_SIM VELT_MDB_TESTER
"""
import os
import re
import socket
import subprocess
import sys
import tempfile
import time
import unittest

from junitparser import Failure, JUnitXml, Skipped

CHECK = SIM = TESTER = None
ALL_SUITES = {"bus", "change giver", "cashless reader", "bill validator", "cashless reader 2",
              "coin validator"}


def run_check(config_dir, *args, program=None):
    report = os.path.join(config_dir, "r.xml")
    env = dict(os.environ, XDG_CONFIG_HOME=config_dir)
    command = [program or CHECK, *args, "--report", report]
    done = subprocess.run(command, env=env, capture_output=True, text=True, timeout=300)
    with open(os.path.join(config_dir, "r.txt")) as f:
        summary = f.read()
    return done, JUnitXml.fromfile(report), summary


def cases(xml):
    """{(suite, test case): (passed, skipped, failure message)}"""
    out = {}
    for suite in xml:
        for case in suite:
            failure = next((r.message for r in case.result if isinstance(r, Failure)), None)
            skipped = any(isinstance(r, Skipped) for r in case.result)
            out[(suite.name, case.name)] = (case.is_passed, skipped, failure)
    return out


class SimServer:
    """velt-mdb-sim on free loopback ports, with its command socket."""

    def __init__(self, *extra):
        self.proc = subprocess.Popen(
            [SIM, "--listen", "tcp:127.0.0.1:0", "--control", "tcp:127.0.0.1:0", "--no-stdin",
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


class CheckReportTest(unittest.TestCase):
    def test_simulated_bus_passes_and_the_payout_steps_are_skipped(self):
        with tempfile.TemporaryDirectory() as config:
            done, xml, summary = run_check(config, "--port", "1")
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            found = cases(xml)
            self.assertEqual({s for s, _ in found}, ALL_SUITES)
            self.assertFalse([k for k, v in found.items() if v[2] is not None])
            for t, value in enumerate(["0.05", "0.10", "0.20", "0.50", "1.00", "2.00"]):
                self.assertTrue(found[("change giver", f"coin type {t} ({value}) accepted")][0])
                self.assertTrue(found[("coin validator", f"coin type {t} ({value}) accepted")][0])
            self.assertTrue(found[("bill validator", "bill type 2 (20.00) into escrow and returned")][0])
            skipped = {k for k, v in found.items() if v[1]}
            self.assertEqual(len(skipped), 9)  # six tubes, the stacking and a vend on each reader
            self.assertIn(("bill validator", "a bill stacked from escrow"), skipped)
            self.assertIn(("cashless reader", "a vend of 0.05 charged to a card"), skipped)
            for suite in xml:
                self.assertEqual(suite.tests, len(list(suite)))
            self.assertTrue(summary.rstrip().endswith("RESULT: PASS"), summary)
            self.assertIn("Steps that move money (skipped: no --allow-payout)", done.stdout)

    def test_the_tester_hands_check_on_to_the_check_program(self):
        with tempfile.TemporaryDirectory() as config:
            done, xml, summary = run_check(config, "--check", "--port", "1", program=TESTER)
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            self.assertEqual(xml.failures, 0)
            self.assertEqual({s for s, _ in cases(xml)}, ALL_SUITES)
            self.assertTrue(summary.rstrip().endswith("RESULT: PASS"), summary)

    def test_with_allow_payout_the_money_steps_run(self):
        with tempfile.TemporaryDirectory() as config:
            done, xml, _ = run_check(config, "--port", "1", "--allow-payout", "--strict")
            self.assertEqual(done.returncode, 0, done.stdout)
            found = cases(xml)
            self.assertFalse([k for k, v in found.items() if not v[0]])
            self.assertTrue(found[("change giver", "one coin dispensed from tube 3 (0.50)")][0])
            self.assertTrue(found[("cashless reader 2", "a vend of 0.05 charged to a card")][0])

    def test_velt_mdb_sim_takes_the_card_through_its_command_socket(self):
        sim = SimServer("--devices", "reader")
        try:
            with tempfile.TemporaryDirectory() as config:
                with open(os.path.join(config, "Ravlok32.ini"), "w") as f:
                    f.write(f"[Ports]\nCOM4=tcp:127.0.0.1:{sim.port}\n")
                done, xml, _ = run_check(config, "--port", "4", "--sim-control",
                                         f"127.0.0.1:{sim.control}", "--expect", "reader",
                                         "--allow-payout", "--insert-wait", "10")
                self.assertEqual(done.returncode, 0, done.stdout)
                found = cases(xml)
                self.assertEqual({s for s, _ in found}, {"bus", "cashless reader"})
                self.assertTrue(found[("cashless reader", "a vend of 0.05 charged to a card")][0])
            # What the reader itself counted: one vend, charged once.
            self.assertRegex(sim.command("status"),
                             r"cashless reader 10: answering; disabled; no card; sold 1 \(0\.05\)")
        finally:
            sim.stop()

    def test_velt_mdb_sim_with_a_muted_device_fails_that_device_and_names_the_step(self):
        sim = SimServer("--wire-time")
        try:
            self.assertTrue(sim.command("mute bill").endswith("ok\n"))
            with tempfile.TemporaryDirectory() as config:
                with open(os.path.join(config, "Ravlok32.ini"), "w") as f:
                    f.write(f"[Ports]\nCOM4=tcp:127.0.0.1:{sim.port}\n")
                done, xml, summary = run_check(config, "--port", "4", "--sim-control",
                                               f"127.0.0.1:{sim.control}", "--insert-wait", "10")
                self.assertEqual(done.returncode, 1, done.stdout)
                found = cases(xml)
                failed = {k: v[2] for k, v in found.items() if v[2] is not None}
                self.assertEqual(list(failed), [("bill validator", "present on the bus")])
                self.assertIn("bus address 6", failed[("bill validator", "present on the bus")])
                # The others went through over TCP, their coins put in through the command socket.
                self.assertTrue(found[("change giver", "coin type 2 (0.20) accepted")][0])
                self.assertTrue(found[("coin validator", "coin type 5 (2.00) accepted")][0])
                self.assertIn("FAILED  present on the bus", summary)
                self.assertTrue(summary.rstrip().endswith("RESULT: FAIL"), summary)
            status = sim.command("status")
            self.assertRegex(status, r"changer 08: answering; tubes 0:41/100 1:36/90 2:31/80")
        finally:
            sim.stop()


if __name__ == "__main__":
    CHECK, SIM, TESTER = sys.argv[1], sys.argv[2], sys.argv[3]
    unittest.main(argv=sys.argv[:1], verbosity=2)
