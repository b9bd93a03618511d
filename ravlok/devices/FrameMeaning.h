#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace ravlok::devices {

// What a command or its reply says, in words, for the trace and the capture dissector's check:
// "coin 2 to its tube (14 in it)", "bill 1 to escrow", "tube jam", the fields of SETUP and TUBE
// STATUS. Empty when there is nothing to add to the command's name.
//
// A request is the address byte and its data without the CHK; a reply its data without the CHK.
std::string requestMeaning(std::span<const uint8_t> request);
std::string replyMeaning(std::span<const uint8_t> request, std::span<const uint8_t> reply);

// One device kind's decoders, found by the address byte's upper five bits. A new kind adds its
// row to the table in FrameMeaning.cpp.
struct FrameDecoder {
    uint8_t address; // 0x08, 0x30, 0x78, ...
    std::string (*request)(std::span<const uint8_t> request);
    std::string (*reply)(std::span<const uint8_t> request, std::span<const uint8_t> reply);
};
std::span<const FrameDecoder> frameDecoders();

// The kinds' decoders (ChangerMeaning.cpp, BillValidatorMeaning.cpp, CoinValidatorMeaning.cpp,
// CashlessMeaning.cpp).
std::string changerRequestMeaning(std::span<const uint8_t> request);
std::string changerReplyMeaning(std::span<const uint8_t> request, std::span<const uint8_t> reply);
std::string billRequestMeaning(std::span<const uint8_t> request);
std::string billReplyMeaning(std::span<const uint8_t> request, std::span<const uint8_t> reply);
std::string tevoRequestMeaning(std::span<const uint8_t> request);
std::string tevoReplyMeaning(std::span<const uint8_t> request, std::span<const uint8_t> reply);
std::string cashlessRequestMeaning(std::span<const uint8_t> request);
std::string cashlessReplyMeaning(std::span<const uint8_t> request, std::span<const uint8_t> reply);

// Helpers for the decoders: "0, 1, 5" for the set bits of a type mask ("none" when empty), a BCD
// version "2.14". Text fields and 16-bit numbers: devices/Bytes.h.
std::string typeList(uint16_t bits);
std::string bcdVersion(uint8_t high, uint8_t low);

} // namespace ravlok::devices
