#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// An INI file read and written key by key, with the behaviour of the Windows profile functions:
// every call goes to the file, section and key names compare case-insensitively, a read that
// finds nothing usable returns the caller's default, and a write changes only the one line it
// concerns, keeping every other section, key, comment and blank line in its place.
class ProfileFile {
public:
    explicit ProfileFile(QString path) : m_path(std::move(path)) {}

    const QString& path() const { return m_path; }

    // The value as text, without surrounding blanks and one pair of surrounding quotes;
    // `fallback` if the file, the section or the key is missing.
    QString readString(const QString& section, const QString& key, const QString& fallback) const;

    // The value as a 32-bit integer (see parseInteger); `fallback` if it is missing or does not
    // convert as a whole.
    int32_t readInteger(const QString& section, const QString& key, int32_t fallback) const;

    // Sets the key, creating the file, its directory, the section and the key where missing.
    // False if the file cannot be written or a name or the value would break the file's lines.
    bool writeString(const QString& section, const QString& key, const QString& value);

    // Decimal with an optional sign, or hexadecimal after "0x", "0X" or "$" (up to 8 digits,
    // taken as a 32-bit pattern). Leading blanks are allowed; anything else fails.
    static std::optional<int32_t> parseInteger(const QString& text);

private:
    QString m_path;
};
