#include "debugwin/TraceModel.h"

#include "debugwin/TraceText.h"

#include <QBrush>
#include <QColor>
#include <QFontDatabase>

#include <algorithm>

namespace ravlok::debugwin {

namespace {

// Colour of the outcome column: failures stand out, retries are a warning.
QColor outcomeColour(const std::string& outcome) {
    if (outcome == "ACK" || outcome.starts_with("data"))
        return QColor(0x1b, 0x7a, 0x2e);
    if (outcome == "RET")
        return QColor(0xb3, 0x6b, 0x00);
    if (outcome.empty())
        return {};
    return QColor(0xc0, 0x1c, 0x28);
}

} // namespace

TraceModel::TraceModel(QObject* parent, int maxRows)
    : QAbstractTableModel(parent), m_maxRows(std::max(1, maxRows)) {}

int TraceModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TraceModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString TraceModel::text(const Row& row, int column) const {
    const link::TraceEntry& e = row.entry;
    switch (column) {
    case Time:
        return QString::fromStdString(relativeTimeText(e.timeUs, baseUs()));
    case Direction:
        return QString::fromLatin1(directionText(e.direction));
    case Address:
        return QString::fromStdString(addressText(row.address));
    case Command:
        return QString::fromStdString(e.text);
    case Words:
        return QString::fromStdString(wordsText(e.words));
    case Outcome:
        return QString::fromStdString(e.outcome);
    }
    return {};
}

QVariant TraceModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Row& row = m_rows[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return text(row, index.column());
    case Qt::FontRole:
        if (index.column() == Time || index.column() == Words || index.column() == Address)
            return QFontDatabase::systemFont(QFontDatabase::FixedFont);
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == Time)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        if (index.column() == Outcome) {
            const QColor c = outcomeColour(row.entry.outcome);
            if (c.isValid())
                return QBrush(c);
        }
        if (row.entry.direction == link::TraceEntry::Direction::Note)
            return QBrush(QColor(0x60, 0x60, 0x60));
        return {};
    case Qt::BackgroundRole:
        // Replies on a faint tint so that request and reply pairs read at a glance.
        if (row.entry.direction == link::TraceEntry::Direction::PeripheralToMaster)
            return QBrush(QColor(0xee, 0xf4, 0xfb));
        if (row.entry.direction == link::TraceEntry::Direction::BusReset)
            return QBrush(QColor(0xfd, 0xf0, 0xd5));
        return {};
    }
    return {};
}

QVariant TraceModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char* const kTitles[ColumnCount] = {"Time (ms)", "Dir",   "Addr",
                                                     "Command",   "Words", "Result"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(kTitles[section])
                                                 : QVariant();
}

void TraceModel::append(std::vector<link::TraceEntry> entries) {
    if (entries.empty())
        return;
    if (!m_baseUs)
        m_baseUs = entries.front().timeUs;

    // Of a batch larger than the table only the newest part can show, but every entry still
    // tells the tracker whose replies follow.
    const size_t max = static_cast<size_t>(m_maxRows);
    const size_t skip = entries.size() > max ? entries.size() - max : 0;
    std::vector<Row> rows;
    rows.reserve(entries.size() - skip);
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::optional<uint8_t> address = m_addresses.next(entries[i]);
        if (const std::string meaning = m_meanings.next(entries[i]); !meaning.empty())
            entries[i].outcome += ": " + meaning;
        if (i >= skip)
            rows.push_back(Row{std::move(entries[i]), address});
    }

    const size_t total = m_rows.size() + rows.size();
    if (total > max) {
        const size_t drop = total - max;
        beginRemoveRows({}, 0, static_cast<int>(drop) - 1);
        m_rows.erase(m_rows.begin(), m_rows.begin() + static_cast<std::ptrdiff_t>(drop));
        endRemoveRows();
    }
    const int first = static_cast<int>(m_rows.size());
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    for (Row& r : rows)
        m_rows.push_back(std::move(r));
    endInsertRows();
}

void TraceModel::clear() {
    beginResetModel();
    m_rows.clear();
    m_baseUs.reset();
    m_addresses.reset();
    m_meanings.reset();
    endResetModel();
}

std::vector<link::TraceEntry> TraceModel::entries() const {
    std::vector<link::TraceEntry> out;
    out.reserve(m_rows.size());
    for (const Row& r : m_rows)
        out.push_back(r.entry);
    return out;
}

std::string TraceModel::line(int row) const {
    if (row < 0 || row >= rowCount())
        return {};
    const Row& r = m_rows[static_cast<size_t>(row)];
    return traceLine(r.entry, baseUs(), r.address);
}

} // namespace ravlok::debugwin
