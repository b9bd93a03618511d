#pragma once

#include <chrono>
#include <cstddef>

namespace ravlok::link {

// How long the framer waits for words. The bus values are MDB's own; a host line adds the
// latency of whatever sits between us and the wire.
struct LinkTiming {
    std::chrono::microseconds response{5000};  // end of our block -> first word of the reply
    std::chrono::microseconds interByte{1000}; // gap allowed between the words of one reply
    std::chrono::microseconds wordTime{1146};  // 11 bits at 9600 baud (simulated wire time)
    std::chrono::milliseconds breakTime{100};  // bus reset: line held in break
    std::chrono::milliseconds setupTime{200};  // quiet time after the break
    // After a command went unanswered, how long a late answer may still come: drained before the
    // next, different command goes out, so it is never read as that one's answer.
    std::chrono::microseconds lateReply{10000};

    // The longest one reply may take, however the words trickle in.
    std::chrono::microseconds replyLimit() const {
        return response + interByte + 2 * static_cast<long>(kMaxBlockWords) * wordTime;
    }
    // Retries of one command start only within this time after its first attempt: room for four
    // attempts that each get a whole reply at the wire's pace.
    std::chrono::microseconds retryBudget() const {
        return 4 * (response + interByte + static_cast<long>(kMaxBlockWords) * wordTime);
    }
    static constexpr size_t kMaxBlockWords = 36;
};

// The bus as MDB defines it (the simulated bus uses the same values).
constexpr LinkTiming kBusTiming{};

// A native UART: the receive FIFO hands words over a few word times late and in bursts.
constexpr LinkTiming kUartTiming{
    std::chrono::microseconds{10000}, std::chrono::microseconds{6000},
    std::chrono::microseconds{1146},  std::chrono::milliseconds{100},
    std::chrono::milliseconds{200},   std::chrono::microseconds{20000}};

// A byte stream to an external bus or simulator: network latency on top of the bus.
constexpr LinkTiming kStreamTiming{
    std::chrono::microseconds{100000}, std::chrono::microseconds{50000},
    std::chrono::microseconds{1146},   std::chrono::milliseconds{100},
    std::chrono::milliseconds{200},    std::chrono::microseconds{150000}};

// A block holds at most 36 bytes, the CHK included.
constexpr size_t kMaxBlock = LinkTiming::kMaxBlockWords;

} // namespace ravlok::link
