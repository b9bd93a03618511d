/*
 * Tests the USB interface transport against a scripted peer on the master side of a
 * pseudo-terminal. Each test lists the lines it expects together with their answers, starts the
 * peer's thread on that list and opens the transport on the slave path. The peer answers by
 * position and does not compare what it reads, so a wrong line shows up only when the recorded
 * lines are compared with the script. That comparison needs the thread to have ended, which
 * happens once reading from the line brings nothing more.
 */
#include "fixtures/PseudoTerminal.h"

#include "link/UsbInterfaceTransport.h"

#include "Ravlok32.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;
using ravlok::link::Outcome;
using ravlok::link::UsbInterfaceTransport;

namespace {

// One line the peer expects and what it answers, in pieces written one after the other.
struct Step {
    // Without the newline, as readLine() returns it. run() never looks at it; only linesOf() uses
    // it.
    std::string expect;
    // An empty list means silence, which leaves the transport to run into its timeout.
    std::vector<std::string> answer;
    bool hangUp = false; // close the line instead of answering
};

// Plays the interface on the master side of a pseudo-terminal: reads a line, answers per the
// script. Records every line it got until the line closes, so the test can check what was sent.
class ScriptedInterface {
public:
    // Takes the script by value and moves it into the thread, so the caller keeps its own copy for
    // linesOf(). The pseudo-terminal is only referenced and must outlive this object.
    ScriptedInterface(PseudoTerminal& pty, std::vector<Step> script)
        : m_pty(pty), m_thread([this, script = std::move(script)] { run(script); }) {}
    // An ASSERT can leave a test early, and destroying a std::thread that is still joinable would
    // terminate the whole run.
    ~ScriptedInterface() { finish(); }

    // The lines received, once the script has run out (or a line failed to come).
    const std::vector<std::string>& finish() {
        // The thread fills m_received without a lock, so the join is what makes reading it here
        // free of races. A second call finds nothing to join and returns the same lines.
        if (m_thread.joinable())
            m_thread.join();
        return m_received;
    }

private:
    void run(const std::vector<Step>& script) {
        std::string buffer;
        for (const Step& step : script) {
            std::string line;
            // A missing line ends the script early, and the shorter record then fails the
            // comparison.
            if (!readLine(buffer, line))
                return;
            // Recorded before the hang-up below, so the line that triggers it still counts as
            // sent.
            m_received.push_back(line);
            if (step.hangUp) {
                m_pty.closeMaster();
                return;
            }
            for (const std::string& piece : step.answer) {
                m_pty.write(std::vector<uint8_t>(piece.begin(), piece.end()));
                if (step.answer.size() > 1)
                    std::this_thread::sleep_for(5ms); // let the pieces arrive apart
            }
        }
        // Anything sent after the script is recorded too, until the line closes.
        std::string line;
        // An extra line makes the record longer than the script, so the comparison catches that as
        // well.
        while (readLine(buffer, line))
            m_received.push_back(line);
    }

    // What follows the newline stays in the buffer for the next call: "V\nM," returns "V" and
    // keeps "M,". A line cut off before its newline is not reported.
    bool readLine(std::string& buffer, std::string& line) {
        for (;;) {
            if (size_t end = buffer.find('\n'); end != std::string::npos) {
                line = buffer.substr(0, end);
                buffer.erase(0, end + 1);
                return true;
            }
            std::vector<uint8_t> got = m_pty.read(1);
            if (got.empty())
                return false;
            buffer.append(got.begin(), got.end());
        }
    }

    PseudoTerminal& m_pty;
    std::vector<std::string> m_received;
    // Declared last because members are built in this order: the thread starts running at once and
    // uses the two above.
    std::thread m_thread;
};

// Short, because the cases without an answer have to wait a timeout out.
const UsbInterfaceTransport::Timeouts kQuick{200ms, 100ms};

// Puts the opening lines V and M,1 before the steps and the closing M,0 after them. A script that
// ends in a hang-up passes false, since no M,0 can arrive on a closed line.
std::vector<Step> withHandshake(std::vector<Step> steps, bool closes = true) {
    std::vector<Step> all{{"V", {"v,TEST 1.2\n"}}, {"M,1", {"m,ACK\n"}}};
    all.insert(all.end(), steps.begin(), steps.end());
    if (closes)
        all.push_back({"M,0", {}});
    return all;
}

std::vector<std::string> linesOf(const std::vector<Step>& steps) {
    std::vector<std::string> lines;
    for (const Step& s : steps)
        lines.push_back(s.expect);
    return lines;
}

} // namespace

TEST(UsbInterface, OpenSwitchesToMasterModeAndCloseLeavesIt) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    auto script = withHandshake({});
    ScriptedInterface peer(pty, script);
    int error = -1;
    std::string detail;
    auto usb = UsbInterfaceTransport::open(pty.slavePath(), error, detail, kQuick);
    ASSERT_TRUE(usb) << detail;
    EXPECT_EQ(error, MDB_OK);
    EXPECT_EQ(usb->firmwareVersion(), "TEST 1.2");
    EXPECT_NE(usb->describe().find(pty.slavePath()), std::string::npos);
    EXPECT_EQ(usb->busReset(), MDB_ERR_UNSUPPORTED);
    // Must come before finish(): it sends M,0 and closes the line, and that ends the peer's
    // reading.
    usb.reset();
    EXPECT_EQ(peer.finish(), linesOf(script));
}

TEST(UsbInterface, MasterModeRefusedOrUnansweredFailsTheOpen) {
    struct Case {
        const char* name;
        std::vector<Step> script;
        const char* reason;
    };
    // Silence after V alone does not fail the open, so "silent" is blamed on M,1. In "gone" the
    // line closes at V, so M,1 never reaches the peer.
    const Case cases[] = {
        {"refused", {{"V", {"v,1\n"}}, {"M,1", {"m,NACK\n"}}}, "\"m,NACK\""},
        {"silent", {{"V", {}}, {"M,1", {}}}, "no answer to \"M,1\""},
        {"gone", {{"V", {}, true}}, "stopped answering"},
    };
    for (const Case& c : cases) {
        PseudoTerminal pty;
        ASSERT_TRUE(pty.ok());
        ScriptedInterface peer(pty, c.script);
        int error = -1;
        std::string detail;
        EXPECT_FALSE(UsbInterfaceTransport::open(pty.slavePath(), error, detail, kQuick)) << c.name;
        EXPECT_EQ(error, MDB_ERR_PORT_OPEN) << c.name;
        EXPECT_NE(detail.find(pty.slavePath()), std::string::npos) << detail;
        EXPECT_NE(detail.find(c.reason), std::string::npos) << detail;
        // Nothing more is sent to a device that is not in master mode.
        EXPECT_EQ(peer.finish(), linesOf(c.script)) << c.name;
    }
}

TEST(UsbInterface, VersionIsOptional) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    std::vector<Step> script{{"V", {}}, {"M,1", {"m,ACK\n"}}, {"M,0", {}}};
    ScriptedInterface peer(pty, script);
    int error = -1;
    std::string detail;
    auto usb = UsbInterfaceTransport::open(pty.slavePath(), error, detail, kQuick);
    ASSERT_TRUE(usb) << detail;
    // No reset is needed here: locals are destroyed in reverse order, so the transport closes the
    // line before the peer joins its thread, and the pseudo-terminal goes last.
    EXPECT_EQ(usb->firmwareVersion(), "");
}

TEST(UsbInterface, MapsEachReplyLine) {
    struct Request {
        // The first byte goes out alone after "R," and the rest as one run of hex: 0C FF AB 0A
        // becomes "R,0C,FFAB0A". A single byte has no second comma.
        std::vector<uint8_t> bytes;
        Step step;
        Outcome outcome;
        std::vector<uint8_t> data = {};
    };
    struct Case {
        const char* name;
        std::vector<Request> requests;
    };
    const std::vector<uint8_t> poll{0x0B};
    // The over-long reply has 74 digits, hence 37 bytes. The endless junk has no newline at all,
    // yet must end as Garbage and not as Timeout.
    const Case cases[] = {
        {"ACK", {{poll, {"R,0B", {"p,ACK\n"}}, Outcome::Ack}}},
        // The interface says NACK for a NAK and for silence alike; only Timeout keeps a command
        // that moves money from being resent blindly. It ends the request: the stray line after
        // it is not taken as the answer.
        {"NACK", {{{0x33}, {"R,33", {"p,NACK\np,ACK\n"}}, Outcome::Timeout}}},
        {"data, request with data",
         {{{0x0F, 0x00}, {"R,0F,00", {"p,0B0102ff\n"}}, Outcome::Data, {0x0B, 0x01, 0x02, 0xFF}}}},
        {"upper-case request hex",
         {{{0x0C, 0xFF, 0xAB, 0x0A}, {"R,0C,FFAB0A", {"p,ACK\r\n"}}, Outcome::Ack}}},
        {"reply in pieces", {{poll, {"R,0B", {"p,0", "A0", "B\n"}}, Outcome::Data, {0x0A, 0x0B}}}},
        {"no answer", {{poll, {"R,0B", {}}, Outcome::Timeout}}},
        {"not hex", {{poll, {"R,0B", {"p,XYZ0\n"}}, Outcome::Garbage}}},
        {"odd hex", {{poll, {"R,0B", {"p,ABC\n"}}, Outcome::Garbage}}},
        {"empty reply", {{poll, {"R,0B", {"p,\n"}}, Outcome::Garbage}}},
        {"no reply form", {{poll, {"R,0B", {"hello\n"}}, Outcome::Garbage}}},
        {"longer than a block",
         {{poll, {"R,0B", {"p," + std::string(2 * 37, '1') + "\n"}}, Outcome::Garbage}}},
        {"endless junk", {{poll, {"R,0B", {std::string(1000, 'Z')}}, Outcome::Garbage}}},
        {"unrelated lines first",
         {{poll, {"R,0B", {"x,0102\n\nc,STATUS,IDLE\np,ACK\n"}}, Outcome::Ack}}},
        {"late line dropped",
         {{poll, {"R,0B", {"p,ACK\np,NACK\n"}}, Outcome::Ack},
          {poll, {"R,0B", {"p,01\n"}}, Outcome::Data, {0x01}}}},
        {"hang-up", {{poll, {"R,0B", {}, true}, Outcome::Disconnected}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PseudoTerminal pty;
        ASSERT_TRUE(pty.ok());
        std::vector<Step> steps;
        for (const Request& r : c.requests)
            steps.push_back(r.step);
        // Only the last request of a case can hang up, because no later step could be played on
        // the closed line.
        bool hangsUp = c.requests.back().step.hangUp;
        auto script = withHandshake(steps, !hangsUp);
        ScriptedInterface peer(pty, script);
        int error = -1;
        std::string detail;
        auto usb = UsbInterfaceTransport::open(pty.slavePath(), error, detail, kQuick);
        ASSERT_TRUE(usb) << detail;

        for (const Request& r : c.requests) {
            auto ex = usb->transact(r.bytes);
            EXPECT_EQ(ex.outcome, r.outcome) << r.step.expect;
            EXPECT_EQ(ex.data, r.data);
            // The word lists stay empty on this transport; a WordFramer fills them with the words
            // on the line.
            EXPECT_TRUE(ex.sent.empty());
            EXPECT_TRUE(ex.received.empty());
            EXPECT_GT(ex.startUs, 0u);
            EXPECT_GE(ex.endUs, ex.startUs);
        }
        if (hangsUp) { // and stays gone
            EXPECT_EQ(usb->transact(poll).outcome, Outcome::Disconnected);
        }
        usb.reset();
        EXPECT_EQ(peer.finish(), linesOf(script));
    }
}
