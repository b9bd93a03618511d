#include "settings/ProfileFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>

namespace {

// One line of the file split into what a reader needs; `raw` keeps the bytes as they stand.
struct Line {
    enum Kind { Other, Section, Entry } kind = Other;
    QByteArray name; // section or key name, trimmed
    QByteArray value;
};

Line classify(const QByteArray& raw) {
    QByteArray text = raw.trimmed();
    if (text.startsWith("\xEF\xBB\xBF")) // a byte-order mark left by some editors
        text = text.mid(3).trimmed();
    Line line;
    if (text.startsWith('[')) {
        const qsizetype close = text.indexOf(']');
        if (close > 0) {
            line.kind = Line::Section;
            line.name = text.mid(1, close - 1).trimmed();
        }
        return line;
    }
    if (text.startsWith(';') || text.startsWith('#'))
        return line;
    const qsizetype eq = text.indexOf('=');
    if (eq > 0) {
        line.kind = Line::Entry;
        line.name = text.left(eq).trimmed();
        line.value = text.mid(eq + 1).trimmed();
    }
    return line;
}

bool sameName(const QByteArray& a, const QByteArray& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Splits on '\n'; a '\r' before it stays part of the line. A final line without a newline is
// kept as a line of its own; `endsWithNewline` tells whether it had one.
QList<QByteArray> splitLines(const QByteArray& data, bool& endsWithNewline) {
    QList<QByteArray> lines = data.split('\n');
    endsWithNewline = data.isEmpty() || data.endsWith('\n');
    if (endsWithNewline)
        lines.removeLast();
    return lines;
}

std::optional<QByteArray> readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Where the value of section/key lies: the index of its line, or of the section's header, or
// neither.
struct Position {
    qsizetype sectionLine = -1;
    qsizetype lastContentLine = -1; // last non-blank line of the section (the header if none)
    qsizetype entryLine = -1;
};

Position locate(const QList<QByteArray>& lines, const QByteArray& section, const QByteArray& key) {
    Position pos;
    bool inSection = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Line line = classify(lines[i]);
        if (line.kind == Line::Section) {
            if (inSection)
                break; // only the first section of that name counts
            if (sameName(line.name, section)) {
                inSection = true;
                pos.sectionLine = pos.lastContentLine = i;
            }
            continue;
        }
        if (!inSection)
            continue;
        if (!lines[i].trimmed().isEmpty())
            pos.lastContentLine = i;
        if (line.kind == Line::Entry && sameName(line.name, key)) {
            pos.entryLine = i;
            break;
        }
    }
    return pos;
}

bool breaksLines(const QString& text) {
    return text.contains('\n') || text.contains('\r');
}

// The file's own write bits, not the caller's rights: a file nobody may write stays unwritten,
// also for a privileged user.
bool isReadOnly(const QString& path) {
    const QFileInfo info(path);
    constexpr QFile::Permissions anyWrite =
        QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    return info.exists() && !(info.permissions() & anyWrite);
}

} // namespace

QString ProfileFile::readString(const QString& section, const QString& key,
                                const QString& fallback) const {
    const std::optional<QByteArray> data = readAll(m_path);
    if (!data)
        return fallback;
    bool endsWithNewline = false;
    const QList<QByteArray> lines = splitLines(*data, endsWithNewline);
    const Position pos = locate(lines, section.toUtf8().trimmed(), key.toUtf8().trimmed());
    if (pos.entryLine < 0)
        return fallback;
    QByteArray value = classify(lines[pos.entryLine]).value;
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
        value = value.mid(1, value.size() - 2);
    return QString::fromUtf8(value);
}

int32_t ProfileFile::readInteger(const QString& section, const QString& key,
                                 int32_t fallback) const {
    return parseInteger(readString(section, key, QString())).value_or(fallback);
}

bool ProfileFile::writeString(const QString& section, const QString& key, const QString& value) {
    const QByteArray sectionName = section.toUtf8().trimmed();
    const QByteArray keyName = key.toUtf8().trimmed();
    if (sectionName.isEmpty() || keyName.isEmpty() || breaksLines(section) || breaksLines(key) ||
        breaksLines(value) || sectionName.contains(']') || keyName.contains('=') ||
        keyName.startsWith('[') || keyName.startsWith(';') || keyName.startsWith('#'))
        return false;

    const QFileInfo info(m_path);
    if (info.isDir() || isReadOnly(m_path))
        return false;
    if (!QDir().mkpath(info.absolutePath()))
        return false;

    QByteArray data;
    if (info.exists()) {
        const std::optional<QByteArray> old = readAll(m_path);
        if (!old)
            return false;
        data = *old;
    }
    bool endsWithNewline = false;
    QList<QByteArray> lines = splitLines(data, endsWithNewline);
    const QByteArray eol = data.contains("\r\n") ? "\r\n" : "\n";
    const QByteArray cr = eol.size() == 2 ? "\r" : "";

    const Position pos = locate(lines, sectionName, keyName);
    if (pos.entryLine >= 0) {
        // Keep the key as the file spells it.
        const Line old = classify(lines[pos.entryLine]);
        lines[pos.entryLine] = old.name + '=' + value.toUtf8() + cr;
    } else if (pos.sectionLine >= 0) {
        lines.insert(pos.lastContentLine + 1, keyName + '=' + value.toUtf8() + cr);
        if (pos.lastContentLine + 1 == lines.size() - 1)
            endsWithNewline = true;
    } else {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append(cr); // a blank line between sections
        lines.append('[' + sectionName + ']' + cr);
        lines.append(keyName + '=' + value.toUtf8() + cr);
        endsWithNewline = true;
    }

    QByteArray out = lines.join('\n');
    if (endsWithNewline && !lines.isEmpty())
        out += '\n';

    // Written aside and renamed over the old file, so that a failing write leaves it whole.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(out) != out.size())
        return false;
    return file.commit();
}

std::optional<int32_t> ProfileFile::parseInteger(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (text.mid(i, 2).compare(QLatin1String("0x"), Qt::CaseInsensitive) == 0) {
        base = 16;
        i += 2;
    } else if (i < text.size() && text[i] == '$') {
        base = 16;
        i += 1;
    }
    const QString digits = text.mid(i);
    if (digits.isEmpty())
        return std::nullopt;
    uint64_t magnitude = 0;
    for (const QChar c : digits) {
        const int digit = c.isDigit() ? c.digitValue()
                          : base == 16 && QStringLiteral("abcdef").contains(c.toLower())
                              ? c.toLower().unicode() - 'a' + 10
                              : -1;
        if (digit < 0 || digit >= base || c.unicode() > 127)
            return std::nullopt;
        magnitude = magnitude * base + digit;
        if (magnitude > 0xFFFFFFFFull)
            return std::nullopt;
    }
    if (base == 16) {
        const auto bits = static_cast<uint32_t>(magnitude);
        return static_cast<int32_t>(negative ? 0u - bits : bits);
    }
    if (magnitude > (negative ? 0x80000000ull : 0x7FFFFFFFull))
        return std::nullopt;
    return static_cast<int32_t>(negative ? -static_cast<int64_t>(magnitude)
                                         : static_cast<int64_t>(magnitude));
}
