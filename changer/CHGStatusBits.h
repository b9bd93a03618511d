#pragma once

#include "Ravlok32.h"

#include <array>
#include <cstdint>

// What one bit of a change giver poll result asks the window to do.
enum class CHGEvent {
    Coin,         // a coin was accepted: mark it, update its tube
    Manual,       // coins were dispensed by hand at the changer
    EscrowReturn, // the escrow lever was pressed: give the money back
    Text,         // only show the step's text
    Error,        // an error: show the text of the poll's error code
};

struct CHGStatusStep {
    uint32_t bit; // a CHG_STATUS_* bit of TCHGPoll.Status
    CHGEvent event;
    const char* text; // for status panel 0; null where the step writes none of its own
    // For status panel 2: what a technician can do about a short panel 0 text; null for none.
    const char* advice = nullptr;
};

// The decoding order of a poll result: every step whose bit is set runs, in this order, so the
// text of the last matching step stays in status panel 0. Bits not listed are ignored.
inline constexpr std::array<CHGStatusStep, 9> CHGStatusSteps{{
    {CHG_STATUS_COIN_ACCEPTED, CHGEvent::Coin, "Coin "},
    {CHG_STATUS_MANUAL_DISPENSED, CHGEvent::Manual, "Manual dispensed"},
    {CHG_STATUS_ESCROW_RETURN, CHGEvent::EscrowReturn, "Return"},
    {CHG_STATUS_NO_MDB, CHGEvent::Text, "No MDB to MP",
     "No MDB to MP: the line to the bus interface failed. Check the interface, its cable and "
     "the line of the port (the main window's fourth field)"},
    {CHG_STATUS_NO_RESPONSE, CHGEvent::Text, "No-Response time exceeded",
     "No-Response time exceeded: the change giver has not answered for longer than it may. "
     "Check its power and its bus cable; it is set up again when it answers"},
    {CHG_STATUS_BUSY, CHGEvent::Text, "Busy"},
    {CHG_STATUS_REJECT, CHGEvent::Text, "Reject"},
    {CHG_STATUS_LEAD, CHGEvent::Text, "Lead"},
    {CHG_STATUS_ERROR, CHGEvent::Error, nullptr},
}};

inline bool CHGStatusHas(int32_t status, const CHGStatusStep& step) {
    return (static_cast<uint32_t>(status) & step.bit) != 0;
}
