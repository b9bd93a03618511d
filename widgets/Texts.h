#pragma once

#include <QString>
#include <cstdint>

// An amount of money in the user's locale: 7 significant digits, exactly `decimals` places,
// grouped thousands; scientific when the integer part has more than 7 digits.
QString MoneyText(double amount, int decimals);

// Like MoneyText, but laid out as the locale writes currency (sign and blank placement),
// with no currency symbol.
QString CurrencyText(double amount, int decimals);

// Identity texts of a device, upper-case hex without prefix.
QString VersionText(uint8_t major, uint8_t minor); // 1,5 -> "1.05"
QString FeatureText(const uint8_t features[4]);    // "00 01 AB 0F"
QString CountryText(int32_t country);              // 0x49 -> "049"
QString CharsText(const char* chars, int max);     // up to the first NUL, at most max
QString CustomerText(int32_t customer);            // 1 -> "Qorv ($0001)"

// The device library's text for a result code, with the detail of its last failure.
QString ResultText(int32_t code);
