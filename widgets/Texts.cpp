#include "widgets/Texts.h"

#include "Ravlok32.h"

#include <QLocale>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace {

// Wider than any real device uses; keeps a bad decimal count from a device record from
// asking for an absurd number of places.
constexpr int kMaxDecimals = 15;

// Integer parts with more digits than this are written in scientific form.
constexpr double kFixedLimit = 1e7;

double roundSignificant(double amount) {
    if (amount == 0.0 || !std::isfinite(amount))
        return amount;
    std::array<char, 64> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%.6e", amount);
    return std::strtod(buffer.data(), nullptr);
}

// Rounds to 7 significant digits and to the places shown; a value that shows as zero loses
// its sign so that a tiny negative amount reads 0.00, not -0.00.
double prepare(double amount, int decimals) {
    double rounded = roundSignificant(amount);
    if (std::isfinite(rounded) && std::abs(rounded) < kFixedLimit) {
        const double scale = std::pow(10.0, decimals);
        if (std::nearbyint(std::abs(rounded) * scale) == 0.0)
            rounded = 0.0;
    }
    return rounded;
}

bool needsScientific(double rounded) {
    return !std::isfinite(rounded) || std::abs(rounded) >= kFixedLimit;
}

QString hex(uint32_t value, int width) {
    return QStringLiteral("%1").arg(value, width, 16, QLatin1Char('0')).toUpper();
}

} // namespace

QString MoneyText(double amount, int decimals) {
    decimals = std::clamp(decimals, 0, kMaxDecimals);
    const double rounded = prepare(amount, decimals);
    const QLocale locale;
    if (needsScientific(rounded))
        return locale.toString(rounded, 'e', 6);
    return locale.toString(rounded, 'f', decimals);
}

QString CurrencyText(double amount, int decimals) {
    decimals = std::clamp(decimals, 0, kMaxDecimals);
    const double rounded = prepare(amount, decimals);
    const QLocale locale;
    if (needsScientific(rounded))
        return locale.toString(rounded, 'e', 6);
    // Qt replaces an empty symbol with the currency code, so lay the amount out with a marker
    // in the symbol's place and take the marker out again, with the blank that separates it.
    const QString marker(QChar(0xE000));
    QString text = locale.toCurrencyString(rounded, marker, decimals);
    int at = text.indexOf(marker);
    if (at < 0)
        return text;
    text.remove(at, marker.size());
    while (at < text.size() && text.at(at).isSpace())
        text.remove(at, 1);
    while (at > 0 && text.at(at - 1).isSpace())
        text.remove(--at, 1);
    return text;
}

QString VersionText(uint8_t major, uint8_t minor) {
    return hex(major, 1) + QLatin1Char('.') + hex(minor, 2);
}

QString FeatureText(const uint8_t features[4]) {
    QStringList parts;
    for (int i = 0; i < 4; ++i)
        parts << hex(features[i], 2);
    return parts.join(QLatin1Char(' '));
}

QString CountryText(int32_t country) {
    return hex(static_cast<uint32_t>(country), 3);
}

QString CharsText(const char* chars, int max) {
    if (chars == nullptr || max <= 0)
        return QString();
    int length = 0;
    while (length < max && chars[length] != '\0')
        ++length;
    return QString::fromLatin1(chars, length);
}

QString CustomerText(int32_t customer) {
    QString name;
    switch (customer) {
    case 1:
        name = QStringLiteral("Qorv");
        break;
    case 16:
        name = QStringLiteral("Lisnak");
        break;
    default:
        name = QStringLiteral("unknown");
        break;
    }
    return QStringLiteral("%1 ($%2)").arg(name, hex(static_cast<uint32_t>(customer), 4));
}

QString ResultText(int32_t code) {
    const char* text = GetMDBErrorMessage(code);
    return text ? QString::fromLocal8Bit(text) : QString();
}
