#pragma once

#include <compare>
#include <cstdint>

namespace ravlok::devices {

// An amount in millionths of the currency, as a whole number, so that sums stay exact: ten
// coins of 0.10 are 1.00, and 0.10 three times less 0.30 is 0. An MDB value is a credit byte
// times the scaling factor in units of 10^-decimals; six decimals are room to spare.
// Floating point is only for the ABI's amounts, at its edge.
class Money {
public:
    constexpr Money() = default;
    static constexpr int kDecimals = 6;

    // units x 10^-decimals. Decimals above six drop the digits beyond (no device has them).
    static Money of(long long units, int decimals);
    // The nearest amount to a floating-point one from the ABI.
    static Money fromCurrency(double amount);
    static constexpr Money fromMicros(int64_t micros) { return Money(micros); }

    double toCurrency() const;
    constexpr int64_t micros() const { return m_micros; }

    constexpr Money operator+(Money o) const { return Money(m_micros + o.m_micros); }
    constexpr Money operator-(Money o) const { return Money(m_micros - o.m_micros); }
    constexpr Money operator*(long long n) const { return Money(m_micros * n); }
    constexpr Money& operator+=(Money o) {
        m_micros += o.m_micros;
        return *this;
    }
    constexpr auto operator<=>(const Money&) const = default;

private:
    constexpr explicit Money(int64_t micros) : m_micros(micros) {}
    int64_t m_micros = 0;
};

} // namespace ravlok::devices
