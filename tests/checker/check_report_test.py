#!/usr/bin/python3
"""velt-mdb-check end to end: its JUnit report read back by junitparser (Debian's
python3-junitparser), on the library's simulated bus and against velt-mdb-sim over TCP.

    check_report_test.py VELT_MDB_CHECK VELT_MDB_SIM VELT_MDB_TESTER
"""
import os
import socket
import subprocess
import sys
import tempfile
import threading
import unittest

from junitparser import Failure, JUnitXml, Skipped

import sim_process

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


def properties(xml):
    """{suite: {property name: value}}"""
    return {suite.name: {p.name: p.value for p in suite.properties()} for suite in xml}


def write_port_map(config_dir, text):
    with open(os.path.join(config_dir, "Ravlok32.ini"), "w") as f:
        f.write("[Ports]\n" + text)


def cases(xml):
    """{(suite, test case): (passed, skipped, failure message)}"""
    out = {}
    for suite in xml:
        for case in suite:
            failure = next((r.message for r in case.result if isinstance(r, Failure)), None)
            skipped = any(isinstance(r, Skipped) for r in case.result)
            out[(suite.name, case.name)] = (case.is_passed, skipped, failure)
    return out


class Bridge:
    """A TCP bridge between the check and velt-mdb-sim's bus port, as a bus interface on the
    network would be; cut() pulls its plug: the connection drops and nothing answers any more."""

    def __init__(self, target_port):
        self.target = target_port
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.sockets = []
        self.lock = threading.Lock()
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                near, _ = self.listener.accept()
            except OSError:
                return
            far = socket.create_connection(("127.0.0.1", self.target))
            with self.lock:
                self.sockets += [near, far]
            for a, b in ((near, far), (far, near)):
                threading.Thread(target=self._pump, args=(a, b), daemon=True).start()

    @staticmethod
    def _pump(src, dst):
        try:
            while data := src.recv(4096):
                dst.sendall(data)
        except OSError:
            pass
        for s in (src, dst):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def cut(self):
        self.listener.close()
        with self.lock:
            for s in self.sockets:
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                s.close()


class CheckReportTest(unittest.TestCase):
    def test_a_port_without_a_line_is_refused(self):
        with tempfile.TemporaryDirectory() as config:
            for port_map in (None, "COM1=uart:/dev/ttyS0\n"):
                if port_map:
                    write_port_map(config, port_map)
                report = os.path.join(config, "r.xml")
                done = subprocess.run([CHECK, "--port", "9", "--report", report],
                                      env=dict(os.environ, XDG_CONFIG_HOME=config),
                                      capture_output=True, text=True, timeout=60)
                self.assertEqual(done.returncode, 2, done.stdout + done.stderr)
                self.assertIn("COM9", done.stderr)
                self.assertIn("[Ports] of " + os.path.join(config, "Ravlok32.ini"), done.stderr)
                self.assertIn("--port sim", done.stderr)
                self.assertFalse(os.path.exists(report))  # nothing was checked, nothing passed
                self.assertNotIn("PASS", done.stdout)

    def test_a_port_mapped_to_sim_counts_as_asked_for(self):
        with tempfile.TemporaryDirectory() as config:
            write_port_map(config, "COM1=uart:/dev/ttyS0\nCOM3 = sim\n")
            done, xml, summary = run_check(config, "--port", "3", "--expect", "changer")
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            self.assertTrue(summary.startswith("MDB device check on simulated bus (COM3 = sim),"),
                            summary)
            self.assertEqual(properties(xml)["bus"],
                             {"port": "COM3", "line": "simulated bus (COM3 = sim)"})

    def test_simulated_bus_passes_and_the_payout_steps_are_skipped(self):
        with tempfile.TemporaryDirectory() as config:
            done, xml, summary = run_check(config, "--port", "sim")
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            self.assertTrue(summary.startswith("MDB device check on simulated bus, started"),
                            summary)
            self.assertTrue(done.stdout.startswith("MDB device check on simulated bus\n"))
            for suite, props in properties(xml).items():
                self.assertEqual(props, {"port": "sim", "line": "simulated bus"}, suite)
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
            done, xml, summary = run_check(config, "--check", "--port", "sim", program=TESTER)
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            self.assertEqual(xml.failures, 0)
            self.assertEqual({s for s, _ in cases(xml)}, ALL_SUITES)
            self.assertTrue(summary.rstrip().endswith("RESULT: PASS"), summary)

    def test_with_allow_payout_the_money_steps_run(self):
        with tempfile.TemporaryDirectory() as config:
            done, xml, _ = run_check(config, "--port", "sim", "--allow-payout", "--strict")
            self.assertEqual(done.returncode, 0, done.stdout)
            found = cases(xml)
            self.assertFalse([k for k, v in found.items() if not v[0]])
            self.assertTrue(found[("change giver", "one coin dispensed from tube 3 (0.50)")][0])
            self.assertTrue(found[("cashless reader 2", "a vend of 0.05 charged to a card")][0])

    def test_velt_mdb_sim_takes_the_card_through_its_command_socket(self):
        sim = sim_process.SimServer(SIM, "--devices", "reader")
        try:
            with tempfile.TemporaryDirectory() as config:
                with open(os.path.join(config, "Ravlok32.ini"), "w") as f:
                    f.write(f"[Ports]\nCOM4=tcp:127.0.0.1:{sim.port}\n")
                done, xml, _ = run_check(config, "--port", "4", "--sim-control",
                                         f"127.0.0.1:{sim.control}", "--expect", "reader",
                                         "--allow-payout", "--insert-wait", "10")
                self.assertEqual(done.returncode, 0, done.stdout)
                self.assertEqual(properties(xml)["cashless reader"]["line"],
                                 f"COM4 = tcp:127.0.0.1:{sim.port}")
                found = cases(xml)
                self.assertEqual({s for s, _ in found}, {"bus", "cashless reader"})
                self.assertTrue(found[("cashless reader", "a vend of 0.05 charged to a card")][0])
            # What the reader itself counted: one vend, charged once.
            self.assertRegex(sim.command("status"),
                             r"cashless reader 10: answering; disabled; no card; sold 1 \(0\.05\)")
        finally:
            sim.stop()

    def test_velt_mdb_sim_with_a_muted_device_fails_that_device_and_names_the_step(self):
        sim = sim_process.SimServer(SIM, "--wire-time")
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

    def test_a_line_that_fails_midway_fails_each_device_once(self):
        sim = sim_process.SimServer(SIM)
        bridge = Bridge(sim.port)
        try:
            with tempfile.TemporaryDirectory() as config:
                write_port_map(config, f"COM4=tcp:127.0.0.1:{bridge.port}\n")
                report = os.path.join(config, "r.xml")
                check = subprocess.Popen(
                    [CHECK, "--port", "4", "--sim-control", f"127.0.0.1:{sim.control}",
                     "--insert-wait", "10", "--report", report],
                    env=dict(os.environ, XDG_CONFIG_HOME=config), stdout=subprocess.PIPE,
                    text=True)
                out = ""
                for line in check.stdout:
                    out += line
                    if line.startswith("[change giver] tube status: passed"):
                        bridge.cut()
                check.wait(timeout=120)
                self.assertEqual(check.returncode, 1, out)
                found = cases(JUnitXml.fromfile(report))
                failed = [k for k, v in found.items() if v[2] is not None]
                # One failure per device, each naming the line; nothing after it was tried.
                self.assertEqual([s for s, _ in failed],
                                 ["change giver", "cashless reader", "bill validator",
                                  "cashless reader 2", "coin validator"], failed)
                for key in failed:
                    self.assertIn("(code 17)", found[key][2], key)
                self.assertEqual(failed[0], ("change giver", "coin type 0 (0.05) accepted"))
                self.assertTrue(found[("change giver", "coin type 1 (0.10) accepted")][1])
                self.assertFalse([k for k, v in found.items() if v[0] and k[0] == "coin validator"
                                  and k[1] != "present on the bus"])
                with open(os.path.join(config, "r.txt")) as f:
                    summary = f.read()
                self.assertEqual(summary.count("(code 17)"), 5, summary)
                self.assertIn("skipped  coin type 1 (0.10) accepted: not run: the line to the bus "
                              "failed at 'coin type 0 (0.05) accepted'", summary)
        finally:
            bridge.cut()
            sim.stop()


if __name__ == "__main__":
    CHECK, SIM, TESTER = sys.argv[1], sys.argv[2], sys.argv[3]
    unittest.main(argv=sys.argv[:1], verbosity=2)
