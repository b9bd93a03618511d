#!/usr/bin/python3
"""Conformance both ways, across processes: velt-mdb-check --conformance against velt-mdb-sim
with each misbehaviour switched on, and velt-mdb-sim's --report after the library's own check
and after a scripted master that breaks each rule of MDB once.

    conformance_test.py VELT_MDB_CHECK VELT_MDB_SIM
"""
import os
import socket
import subprocess
import sys
import tempfile
import time
import unittest

from junitparser import Failure, JUnitXml, Skipped

import sim_process

CHECK = SIM = None
ALL = {"change giver", "cashless reader", "bill validator", "cashless reader 2",
       "coin validator"}
COINS_AND_BILLS = {"change giver", "bill validator", "coin validator"}
READERS = {"cashless reader", "cashless reader 2"}
TIMING = {"time to the first word of a reply", "gaps between the words of a reply"}

# misbehaviour: (the step that fails, the devices where it fails, words of its message)
ROWS = {
    "bad-checksum": ("reply checksum", ALL, "where the data adds up to"),
    "no-mode-bit": ("mode bit on the last word only", ALL, "ends without the mode bit"),
    "ret-changed": ("RET brings the same reply", ALL, "; after RET "),
    "forget-unacked": ("POLL data not acknowledged comes again", ALL,
                       "where MDB wants the same data again"),
    "answer-bad-checksum": ("no answer to a block with a bad checksum", ALL,
                            "MDB wants silence or NAK"),
    "foreign-command": ("silent at commands it does not own", ALL - {"bill validator"},
                        "none of its own, brought 100; MDB wants silence"),
    "short-setup": ("reply lengths", ALL, "data bytes; MDB wants"),
    "slow-reply": ("time to the first word of a reply", set(), ""),
    "reply-gap": ("gaps between the words of a reply", set(), ""),
    "no-just-reset": ("JUST RESET after RESET, and only once", ALL, "MDB wants \"just reset\""),
    "just-reset-again": ("JUST RESET after RESET, and only once", ALL,
                         "came again after it was acknowledged"),
    "credit-while-disabled": ("nothing credited while disabled", COINS_AND_BILLS,
                              "MDB wants it sent back uncredited"),
    "no-out-of-sequence": ("OUT OF SEQUENCE for a command in the wrong state", READERS,
                           "MDB wants COMMAND OUT OF SEQUENCE (0B)"),
    "scale-zero": ("setup data: scale factor", ALL, "says scale factor 0"),
    "bad-decimals": ("setup data: decimal places", ALL, "says 7 decimal places"),
    "country-not-bcd": ("setup data: country code", ALL, "1A78 (bytes Z"),
    "bad-level": ("setup data: feature level", ALL, "says feature level 9"),
}


def run_check(sim, *args):
    with tempfile.TemporaryDirectory() as config:
        with open(os.path.join(config, "Ravlok32.ini"), "w") as f:
            f.write(f"[Ports]\nCOM4=tcp:127.0.0.1:{sim.port}\n")
        report = os.path.join(config, "r.xml")
        env = dict(os.environ, XDG_CONFIG_HOME=config)
        done = subprocess.run(
            [CHECK, "--port", "4", "--sim-control", f"127.0.0.1:{sim.control}", "--expect",
             "changer,bill,validator,reader,reader2", "--insert-wait", "10", *args,
             "--report", report], env=env, capture_output=True, text=True, timeout=300)
        return done, JUnitXml.fromfile(report)


def results(xml):
    """{(suite, case): (outcome, message)} with outcome 'passed', 'failed' or 'skipped'."""
    out = {}
    for suite in xml:
        for case in suite:
            failure = next((r for r in case.result if isinstance(r, Failure)), None)
            skipped = next((r for r in case.result if isinstance(r, Skipped)), None)
            if failure is not None:
                out[(suite.name, case.name)] = ("failed", failure.message)
            elif skipped is not None:
                out[(suite.name, case.name)] = ("skipped", skipped.message)
            else:
                out[(suite.name, case.name)] = ("passed", "")
    return out


class MasterOverTcp:
    """A master that speaks raw words on velt-mdb-sim's line and does what it is told."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def send(self, words):
        self.sock.sendall(b"".join(bytes([w & 0xFF, w >> 8]) for w in words))

    def read(self, wait=0.3):
        """The reply's words, up to the one with the mode bit, or what came within wait."""
        words, data = [], b""
        self.sock.settimeout(wait)
        try:
            while not words or not words[-1] & 0x100:
                data += self.sock.recv(2 - len(data) % 2 if len(data) % 2 else 2)
                if len(data) % 2 == 0 and data:
                    words.append(data[-2] | (data[-1] & 1) << 8)
        except socket.timeout:
            pass
        return words

    def block(self, data, chk=None):
        self.send([data[0] | 0x100, *data[1:], sum(data) & 0xFF if chk is None else chk])
        return self.read()

    def command(self, data):
        reply = self.block(data)
        if len(reply) > 1:
            self.send([0x00])
        return reply

    def close(self):
        self.sock.close()


class Conformance(unittest.TestCase):
    def test_each_misbehaviour_fails_its_step_and_timing_is_not_measured_on_tcp(self):
        for misbehave, (step, suites, says) in ROWS.items():
            with self.subTest(misbehave=misbehave):
                sim = sim_process.SimServer(SIM, "--misbehave", misbehave)
                try:
                    done, xml = run_check(sim, "--conformance")
                finally:
                    sim.stop()
                found = results(xml)
                failed = {k: m for k, (o, m) in found.items() if o == "failed"}
                self.assertEqual({s for s, _ in failed}, suites, failed)
                for (suite, name), message in failed.items():
                    self.assertEqual(name, step)
                    self.assertIn(says, message)
                self.assertEqual(done.returncode, 1 if suites else 0, done.stdout)
                for suite in ALL:
                    for name in TIMING:
                        self.assertEqual(found[(suite, name)],
                                         ("skipped", "not measurable on this line"))

    def test_the_report_lists_no_violation_after_the_librarys_check(self):
        with tempfile.TemporaryDirectory() as tmp:
            report = os.path.join(tmp, "rules.xml")
            sim = sim_process.SimServer(SIM, "--report", report)
            try:
                done, xml = run_check(sim, "--allow-payout")
                self.assertEqual(done.returncode, 0, done.stdout)
                self.assertRegex(sim.command("violations"), r"(^|\n)0 violation\(s\)\nok\n$")
            finally:
                sim.stop()
            rules = JUnitXml.fromfile(report)
            cases = [c for s in rules for c in s]
            self.assertIn("checksum: every block ends in its CHK", [c.name for c in cases])
            self.assertEqual([c.name for c in cases if not c.is_passed], [])

    def test_a_scripted_bad_master_gets_one_violation_per_rule(self):
        with tempfile.TemporaryDirectory() as tmp:
            report = os.path.join(tmp, "rules.xml")
            sim = sim_process.SimServer(SIM, "--report", report, "--ack-deadline", "20")
            m = MasterOverTcp(sim.port)
            try:
                # mode-bit: a RESET whose address word lacks the mode bit.
                m.command([0x08])
                m.send([0x008, 0x008])
                m.read(0.2)
                # checksum: POLL with a wrong CHK (the changer NAKs it).
                m.block([0x0B], chk=0x0C)
                # ack-missing: the bill validator's "just reset" left unanswered.
                m.command([0x30])
                m.block([0x33])
                m.command([0x31])
                # ack-late: with wire time on, the ACK 200 ms after the reply.
                self.assertTrue(sim.command("wire on").endswith("ok\n"))
                m.block([0x09])
                time.sleep(0.2)
                m.send([0x00])
                time.sleep(0.1)
                self.assertTrue(sim.command("wire off").endswith("ok\n"))
                # control-word: the coin validator's lone ACK answered with ACK.
                m.block([0x78])
                m.send([0x00])
                m.read(0.2)
                # command-state: ESCROW with no bill held.
                m.command([0x35, 0x01])
                # money-repeat: the same DISPENSE twice, nothing asked between.
                m.command([0x0D, 0x12])
                m.command([0x0D, 0x12])
                # vend-not-approved: VEND SUCCESS to reader 1, which never approved anything.
                m.command([0x13, 0x02, 0x00, 0x03])
                # second-vend: reader 2 in a session, asked twice.
                m.command([0x60])
                m.command([0x62])
                m.command([0x61, 0x00, 0x03, 0x00, 0x00, 0x00])
                m.command([0x64, 0x01])
                self.assertTrue(sim.command("card 2 10").endswith("ok\n"))
                m.command([0x62])
                m.command([0x63, 0x00, 0x00, 0x14, 0x00, 0x03])
                m.command([0x63, 0x00, 0x00, 0x14, 0x00, 0x04])
                # early-reset: the changer silent to POLL, RESET at once.
                self.assertTrue(sim.command("mute changer").endswith("ok\n"))
                m.block([0x0B])
                self.assertTrue(sim.command("unmute changer").endswith("ok\n"))
                m.command([0x08])
                listed = sim.command("violations")
            finally:
                m.close()
                sim.stop()
            self.assertRegex(listed, r"(^|\n)10 violation\(s\)\n", listed)
            rules = JUnitXml.fromfile(report)
            cases = {c.name.split(":")[0]: c for s in rules for c in s}
            self.assertEqual(set(cases), {
                "mode-bit", "checksum", "ack-missing", "ack-late", "control-word",
                "command-state", "money-repeat", "vend-not-approved", "second-vend",
                "early-reset"})
            for rule, case in cases.items():
                failure = next((r for r in case.result if isinstance(r, Failure)), None)
                self.assertIsNotNone(failure, rule)
                self.assertTrue(failure.message.startswith("1 time(s): MDB "), failure.message)
            self.assertIn("money-repeat change giver: the same money command again with nothing "
                          "asked of the device between [M->P 10D 012 01F]",
                          cases["money-repeat"].result[0].text)


if __name__ == "__main__":
    CHECK, SIM = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
