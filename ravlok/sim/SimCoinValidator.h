#pragma once

#include "sim/SimPeripheral.h"

#include <array>
#include <deque>
#include <initializer_list>

namespace ravlok::sim {

// A coin validator at 0x78 that speaks our command set (ravlok/README.md): 16 coin types of
// which six are in use, eight slots with the cash box behind slot 8, and settings it keeps in its
// own memory across resets. A coin is accepted when COIN TYPE and its settings both enable its
// type, and goes to the cash box or to its slot as the settings say.
class SimCoinValidator : public SimPeripheral {
public:
    static constexpr uint8_t kAddress = 0x78;
    static constexpr const char* kManufacturer = "RVC";
    static constexpr const char* kDevice = "8450100012345"; // 13 characters, no NUL
    static constexpr const char* kModel = "CV-16 S8";
    static constexpr uint8_t kVersion[2] = {0x02, 0x14};
    static constexpr uint16_t kCustomer = 0x0010;
    static constexpr uint16_t kCountry = 0x1978; // EUR, BCD
    static constexpr uint8_t kScaling = 5;
    static constexpr uint8_t kDecimals = 2;
    static constexpr int kSlots = 8;
    static constexpr int kCashBoxSlot = 8;
    // Credits of coin types 0-15: with the factor and 2 decimals 0.05, 0.10, 0.20, 0.50, 1.00
    // and 2.00; the rest unused.
    static constexpr std::array<uint8_t, 16> kCredit{1, 2, 4, 10, 20, 40};

    // The settings it keeps.
    struct Settings {
        uint16_t cashBox = kCashBoxSlot;
        uint16_t enable = 0;
        uint16_t toCashBox = 0;
        std::array<uint16_t, 16> slot{};
        bool operator==(const Settings&) const = default;
    };
    static Settings factorySettings();

    SimCoinValidator();

    // A customer drops a coin of a type (0-15; anything else, or an unused type, is a coin it
    // does not recognise).
    void insertCoin(int type);
    // A coin goes back with a reason number; with a type 0-15 it says which coin it was.
    void rejectCoin(uint8_t number, int type = -1);
    // It restarts on its own, as after a power cut: "just reset" on the next POLL.
    void restart();
    // Raw bytes for the next POLL replies, for tests of odd replies.
    void queuePollBytes(std::initializer_list<uint8_t> bytes);
    // SETUP then sends only the first n coin credits.
    void setSetupCredits(size_t n) { m_setupCredits = n; }

    const Settings& settings() const { return m_settings; }
    void setSettings(const Settings& s) { m_settings = s; }
    uint16_t coinTypeMask() const { return m_coinTypes; }
    int resets() const { return m_resets; }
    int commits() const { return m_commits; }
    // Accepted coins whose events a reset wiped before a POLL reported them.
    int coinsLostAtReset() const { return m_lostAtReset; }

protected:
    int dataLength(uint8_t command, std::span<const uint8_t> dataSoFar) const override;
    Reply handle(uint8_t command, std::span<const uint8_t> data) override;
    void reset() override;

private:
    void powerUp();
    void push(std::vector<uint8_t> event);
    Reply expansion(std::span<const uint8_t> data);
    Reply pollReply();
    Reply setupReply() const;
    Reply identification() const;
    Reply commit();
    std::vector<uint8_t> image(const Settings& s) const;

    Settings m_settings = factorySettings();
    std::vector<uint8_t> m_pending; // the record WRITE SETTINGS fills and COMMIT checks
    uint16_t m_coinTypes = 0;
    std::deque<std::vector<uint8_t>> m_events;
    size_t m_setupCredits = 16;
    int m_resets = 0;
    int m_commits = 0;
    int m_lostAtReset = 0;
};

} // namespace ravlok::sim
