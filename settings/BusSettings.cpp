/*
 * Moves the bus settings between the global BusSettings and an INI file. Loading replaces only the
 * fields whose text converts, while saving writes key after key and stops at the first failure.
 * The scan list travels as one 32-bit word, bit n standing for entry n. A replaceable handler
 * reports a failed write.
 */
#include "settings/BusSettings.h"

#include "settings/ProfileFile.h"

#include <QApplication>
#include <QMessageBox>
#include <QStandardPaths>

TBusSettings BusSettings;

namespace {

const QString kSection = QStringLiteral("BusSetup");

void showWarning(const QString& text) {
    QMessageBox::warning(QApplication::activeWindow(), QGuiApplication::applicationDisplayName(),
                         text);
}

// The handler is a function-local static, so the default is in place as soon as the first caller
// asks.
BusSetupWarningHandler& warningHandler() {
    static BusSetupWarningHandler handler = showWarning;
    return handler;
}

// Exactly eight hexadecimal digits, either case; nothing else is a scan vector.
std::optional<uint32_t> parseScanVec(const QString& text) {
    if (text.size() != 8)
        return std::nullopt;
    uint32_t word = 0;
    for (const QChar c : text) {
        // A character beyond ASCII becomes '?', which is no digit, so narrowing cannot turn it
        // into a valid one.
        const char ch = c.unicode() < 128 ? static_cast<char>(c.unicode()) : '?';
        int digit = -1;
        if (ch >= '0' && ch <= '9')
            digit = ch - '0';
        else if (ch >= 'a' && ch <= 'f')
            digit = ch - 'a' + 10;
        else if (ch >= 'A' && ch <= 'F')
            digit = ch - 'A' + 10;
        if (digit < 0)
            return std::nullopt;
        // The first digit ends in the top four bits: "00008000" gives 0x8000, which sets entry 15
        // alone.
        word = word << 4 | static_cast<uint32_t>(digit);
    }
    return word;
}

} // namespace

QString BusSetupFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/veltRavlokTester.ini");
}

BusSetupWarningHandler SetBusSetupWarningHandler(BusSetupWarningHandler handler) {
    return std::exchange(warningHandler(), std::move(handler));
}

void LoadBusSetup() {
    const ProfileFile file(BusSetupFilePath());
    TBusSettings& s = BusSettings;
    s.ComPort = file.readInteger(kSection, "COM", s.ComPort);
    s.PollInterval = file.readInteger(kSection, "Poll", s.PollInterval);
    s.DebugWin = file.readInteger(kSection, "DebugWin", s.DebugWin ? 1 : 0) != 0;
    // A missing or malformed word leaves the whole scan list as it was.
    if (const auto word = parseScanVec(file.readString(kSection, "ScanVec", QString()))) {
        for (int n = 0; n < 32; ++n)
            s.ScanVec[n] = (*word >> n & 1u) != 0;
    }
}

bool SaveBusSetup() {
    ProfileFile file(BusSetupFilePath());
    const TBusSettings& s = BusSettings;
    uint32_t word = 0;
    for (int n = 0; n < 32; ++n) {
        if (s.ScanVec[n])
            word |= 1u << n;
    }
    const std::pair<const char*, QString> entries[] = {
        {"COM", QString::number(s.ComPort)},
        {"Poll", QString::number(s.PollInterval)},
        {"DebugWin", s.DebugWin ? "1" : "0"},
        {"ScanVec", QStringLiteral("%1").arg(word, 8, 16, QLatin1Char('0')).toUpper()},
    };
    // Each writeString replaces the file by itself, so the keys before a failing one stay written.
    for (const auto& [key, value] : entries) {
        if (!file.writeString(kSection, key, value)) {
            // With an empty handler the failure shows only in the result.
            if (warningHandler())
                warningHandler()(QStringLiteral("Unable to write to %1").arg(file.path()));
            return false;
        }
    }
    return true;
}
