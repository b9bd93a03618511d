/*
 * Puts a bus request or its reply into words: the request's first byte picks a row of a fixed
 * table, and that row's function does the decoding. The reply's bytes carry no address, so the
 * request selects the decoder for both directions. An address without a row gives an empty string.
 */
#include "devices/FrameMeaning.h"

#include <cstdio>

namespace ravlok::devices {
namespace {

constexpr FrameDecoder kDecoders[] = {
    {0x08, changerRequestMeaning, changerReplyMeaning},
    {0x30, billRequestMeaning, billReplyMeaning},
    {0x78, tevoRequestMeaning, tevoReplyMeaning},
    {0x10, cashlessRequestMeaning, cashlessReplyMeaning},
    {0x60, cashlessRequestMeaning, cashlessReplyMeaning},
};

const FrameDecoder* decoderFor(std::span<const uint8_t> request) {
    if (request.empty())
        return nullptr;
    // The mask drops the three command bits: 0x0B & 0xF8 is 0x08, which finds the first row.
    for (const FrameDecoder& d : kDecoders)
        if (d.address == (request[0] & 0xF8))
            return &d;
    return nullptr;
}

} // namespace

std::span<const FrameDecoder> frameDecoders() {
    return kDecoders;
}

std::string requestMeaning(std::span<const uint8_t> request) {
    const FrameDecoder* d = decoderFor(request);
    return d ? d->request(request) : std::string();
}

std::string replyMeaning(std::span<const uint8_t> request, std::span<const uint8_t> reply) {
    const FrameDecoder* d = decoderFor(request);
    return d && !reply.empty() ? d->reply(request, reply) : std::string();
}

std::string typeList(uint16_t bits) {
    std::string out;
    for (int t = 0; t < 16; ++t) {
        if (!((bits >> t) & 1))
            continue;
        if (!out.empty())
            out += ", ";
        out += std::to_string(t);
    }
    return out.empty() ? "none" : out;
}

std::string bcdVersion(uint8_t high, uint8_t low) {
    // Hex digits of a BCD byte are its decimal digits, so 0x02 and 0x14 print as "2.14"
    // unconverted.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X.%02X", high, low);
    return buf;
}

} // namespace ravlok::devices
