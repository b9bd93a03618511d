/*
 * Pins down the exact texts made from amounts, versions, feature bytes, country codes, character
 * arrays and customer codes. Most tests walk a table of inputs and expected strings with EXPECT
 * checks, so a failing row does not hide the rows after it. Amounts depend on Qt's default locale,
 * which is global to the program, so those tests set it through a scope object that puts the
 * earlier one back. The identity tests set no locale.
 */
#include "widgets/Texts.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

// Sets a locale for one test and puts the previous one back.
class LocaleScope {
public:
    explicit LocaleScope(const QLocale& locale) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(m_saved); }

private:
    // Default-constructed before the constructor's body runs, so it holds the default locale in
    // force until then. Filled in after setDefault, it would save the new locale instead.
    QLocale m_saved;
};

const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QLocale kGerman(QLocale::German, QLocale::Germany);

struct MoneyCase {
    double amount;
    int decimals;
    const char* expected;
};

TEST(MoneyText, EnglishLocale) {
    LocaleScope scope(kEnglish);
    // Several rows sit on either side of a limit. 9999999.4 rounds down and keeps seven digits,
    // while 9999999.6 rounds up to 10000000 and changes to the scientific form. A count of -3 acts
    // like 0, and 1000 is cut to a far smaller number of decimals.
    const MoneyCase cases[] = {
        {5, 2, "5.00"},
        {0.5, 2, "0.50"},
        {1000, 2, "1,000.00"},
        {5, 0, "5"},
        {0, 2, "0.00"},
        {-1.5, 2, "-1.50"},
        {1234567.25, 2, "1,234,567.00"}, // 7 significant digits
        {9999999.4, 0, "9,999,999"},
        // The float nearest to 0.1 must not show its binary tail.
        {double(0.1f), 2, "0.10"},
        {double(0.1f), 9, "0.100000000"},
        {double(12.34f), 2, "12.34"},
        // A tiny negative amount that rounds to zero carries no sign.
        {-0.004, 2, "0.00"},
        {-0.006, 2, "-0.01"},
        // More than 7 integer digits, also after rounding: scientific.
        {12345678, 2, "1.234568E+07"},
        {9999999.6, 2, "1.000000E+07"},
        {-12345678, 0, "-1.234568E+07"},
        // Nonsense decimal counts from a device stay harmless.
        {5, -3, "5"},
        {1.5, 1000, "1.500000000000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MoneyText(c.amount, c.decimals).toStdString(), c.expected)
            << c.amount << " with " << c.decimals << " decimals";
}

TEST(MoneyText, FollowsTheLocaleSeparators) {
    // German uses the dot between groups and the comma before the decimals, the reverse of
    // English, so separators written into the code would fail here.
    LocaleScope scope(kGerman);
    EXPECT_EQ(MoneyText(1234.5, 2).toStdString(), "1.234,50");
    EXPECT_EQ(MoneyText(0.5, 2).toStdString(), "0,50");
}

TEST(CurrencyText, LeavesOutTheSymbolAndItsBlank) {
    const struct {
        QLocale locale;
        double amount;
        int decimals;
        const char* expected;
    } cases[] = {
        {kEnglish, 1234.5, 2, "1,234.50"},
        {kEnglish, -1234.5, 2, "(1,234.50)"}, // the locale writes a negative amount in brackets
        {kEnglish, double(0.1f), 2, "0.10"},
        {kEnglish, 7, 0, "7"},
        {kEnglish, -0.004, 2, "0.00"},
        {kEnglish, 12345678, 2, "1.234568E+07"},
        // German writes the symbol after the amount, separated by a blank.
        {kGerman, 1234.5, 2, "1.234,50"},
        {kGerman, -1234.5, 2, "-1.234,50"},
    };
    for (const auto& c : cases) {
        // Set inside the loop, so each row runs under its own locale and the earlier one is back
        // before the next row starts.
        LocaleScope scope(c.locale);
        EXPECT_EQ(CurrencyText(c.amount, c.decimals).toStdString(), c.expected)
            << c.locale.name().toStdString() << " " << c.amount;
    }
}

TEST(IdentityTexts, Version) {
    // Both bytes are written in hexadecimal, the major one without padding and the minor one with
    // two digits: 1 and 5 give 1.05, while 0x12 and 0x34 give 12.34.
    const struct {
        uint8_t major, minor;
        const char* expected;
    } cases[] = {{1, 5, "1.05"},
                 {0x12, 0x34, "12.34"},
                 {0, 0, "0.00"},
                 {0xAB, 0xCD, "AB.CD"},
                 {0xF, 0xFF, "F.FF"}};
    for (const auto& c : cases)
        EXPECT_EQ(VersionText(c.major, c.minor).toStdString(), c.expected);
}

TEST(IdentityTexts, Features) {
    const uint8_t features[4] = {0x00, 0x01, 0xAB, 0x0F};
    EXPECT_EQ(FeatureText(features).toStdString(), "00 01 AB 0F");
}

TEST(IdentityTexts, Country) {
    // At least three hexadecimal digits are shown and longer codes are not cut: 0x49 gives 049 and
    // 0x12345 stays whole. A negative code appears as its 32-bit pattern.
    const struct {
        int32_t code;
        const char* expected;
    } cases[] = {{0x49, "049"},          {0x1978, "1978"},   {0, "000"},
                 {0xABC, "ABC"},         {0x12345, "12345"}, {-1, "FFFFFFFF"},
                 {INT32_MIN, "80000000"}};
    for (const auto& c : cases)
        EXPECT_EQ(CountryText(c.code).toStdString(), c.expected) << c.code;
}

TEST(IdentityTexts, Chars) {
    // The letters after the first NUL must not show up in the text, although the length given
    // covers them.
    const char withNul[13] = {'A', 'B', 'C', 0, 'D', 'E', 'F'};
    const char full[14] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N'};
    // The array is shorter than the 13 passed with it, so reading must stop at the NUL. 0xE4 is
    // one Latin-1 character, which the expected text spells in UTF-8 as C3 A4.
    const char latin1[3] = {'K', char(0xE4), 0};
    EXPECT_EQ(CharsText(withNul, 13), QStringLiteral("ABC"));
    EXPECT_EQ(CharsText(full, 13), QStringLiteral("ABCDEFGHIJKLM")); // no NUL: stops at 13
    EXPECT_EQ(CharsText(latin1, 13), QString::fromUtf8("K\xC3\xA4"));
    EXPECT_EQ(CharsText(full, 0), QString());
    EXPECT_EQ(CharsText(nullptr, 13), QString());
}

TEST(IdentityTexts, Customer) {
    // The code follows the name in at least four hexadecimal digits, so decimal 16 reads $0010 and
    // 0x12345 keeps all five. An unlisted code is still shown, after the word unknown.
    const struct {
        int32_t code;
        const char* expected;
    } cases[] = {{1, "Qorv ($0001)"},           {16, "Lisnak ($0010)"},
                 {0, "unknown ($0000)"},        {0xff, "unknown ($00FF)"},
                 {0x12345, "unknown ($12345)"}, {-1, "unknown ($FFFFFFFF)"}};
    for (const auto& c : cases)
        EXPECT_EQ(CustomerText(c.code).toStdString(), c.expected) << c.code;
}

} // namespace
