/*
 * Turns hand-typed hex into command bytes in one pass over the text: characters gather in a group
 * until whitespace or a comma ends it, then the group is checked and its bytes are appended to the
 * output. The first bad group ends the parse with a reason in why, and the bytes decoded so far
 * are dropped. On success why is left as it was.
 */
#include "debugwin/FrameInput.h"

#include <cctype>

namespace ravlok::debugwin {
namespace {

// An MDB block is at most 36 bytes with its CHK.
constexpr size_t kMaxRequest = 35;

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

} // namespace

std::optional<std::vector<uint8_t>> parseFrameText(const std::string& text, std::string& why) {
    std::vector<uint8_t> out;
    std::string group;
    const auto takeGroup = [&]() {
        if (group.size() >= 2 && group[0] == '0' && (group[1] == 'x' || group[1] == 'X'))
            group.erase(0, 2);
        if (group.empty())
            return true;
        // An odd count in a longer group is refused because it can be split two ways: F02 could be
        // 0F 02 or F0 2. A lone digit has one reading, so F becomes 0F.
        if (group.size() % 2 != 0 && group.size() > 1) {
            why = "\"" + group + "\" is not a whole number of bytes";
            return false;
        }
        if (group.size() == 1)
            group.insert(group.begin(), '0');
        for (size_t i = 0; i < group.size(); i += 2) {
            const int hi = hexValue(group[i]);
            const int lo = hexValue(group[i + 1]);
            if (hi < 0 || lo < 0) {
                why = "\"" + group + "\" is not hexadecimal";
                return false;
            }
            out.push_back(static_cast<uint8_t>(hi << 4 | lo));
        }
        group.clear();
        return true;
    };
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)) || c == ',') {
            if (!takeGroup())
                return std::nullopt;
        } else {
            group += c;
        }
    }
    // The last group has no separator after it, so it is taken here.
    if (!takeGroup())
        return std::nullopt;
    if (out.empty()) {
        why = "type the address byte and the data in hex, for example 0B or 0F 02 05";
        return std::nullopt;
    }
    if (out.size() > kMaxRequest) {
        why = "an MDB command holds at most " + std::to_string(kMaxRequest) + " bytes";
        return std::nullopt;
    }
    return out;
}

} // namespace ravlok::debugwin
