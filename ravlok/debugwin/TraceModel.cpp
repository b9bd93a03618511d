/*
 * Holds the newest trace entries as table rows and serves their text, fonts and colours to Qt
 * views. append annotates each entry, marks idle polls, makes room at the front and inserts what
 * fits. Rows also have a running number that counts from the first ever appended; m_dropped is the
 * number of the row now at position 0, so each path that removes or skips rows must add to it.
 */
#include "debugwin/TraceModel.h"

#include "link/CommandNames.h"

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
    // An invalid colour, which data() takes as no colour of the outcome's own.
    if (outcome.empty())
        return {};
    // Whatever is not listed above counts as a failure.
    return QColor(0xc0, 0x1c, 0x28);
}

} // namespace

// At least one row, because append relies on having something to insert.
TraceModel::TraceModel(QObject* parent, int maxRows)
    : QAbstractTableModel(parent), m_maxRows(std::max(1, maxRows)) {}

// A valid parent is a cell, and cells in a flat table have no children.
int TraceModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TraceModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString TraceModel::text(int index, int column) const {
    if (index < 0 || index >= rowCount())
        return {};
    const TraceRow& row = m_rows[static_cast<size_t>(index)];
    const link::TraceEntry& e = row.entry;
    switch (column) {
    case Time:
        return QString::fromStdString(clockTimeText(e.wallUs));
    case Delta:
        return QString::fromStdString(deltaText(row.deltaUs));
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
    case Meaning:
        return QString::fromStdString(row.meaning);
    }
    return {};
}

QVariant TraceModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TraceRow& row = m_rows[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return text(index.row(), index.column());
    case Qt::FontRole:
        if (index.column() == Time || index.column() == Delta || index.column() == Words ||
            index.column() == Address)
            return QFontDatabase::systemFont(QFontDatabase::FixedFont);
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == Delta)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        if (index.column() == Outcome) {
            const QColor c = outcomeColour(row.entry.outcome);
            if (c.isValid())
                return QBrush(c);
        }
        // Also reached by the outcome column when its text is empty, so a note is grey there too.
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
    // Same order as enum Column; a new column needs its title at the same place.
    static const char* const kTitles[ColumnCount] = {"Time",    "Delta (ms)", "Dir",    "Addr",
                                                     "Command", "Words",      "Result", "Meaning"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(kTitles[section])
                                                 : QVariant();
}

// Keeps the newest rows. With 10050 rows and keep at 10000, drop is 50 and Qt is told of rows 0 to
// 49, as its last index is inclusive. The early return also avoids announcing an empty range.
void TraceModel::dropOldest(size_t keep) {
    if (m_rows.size() <= keep)
        return;
    const size_t drop = m_rows.size() - keep;
    beginRemoveRows({}, 0, static_cast<int>(drop) - 1);
    m_rows.erase(m_rows.begin(), m_rows.begin() + static_cast<std::ptrdiff_t>(drop));
    m_dropped += drop;
    endRemoveRows();
}

void TraceModel::append(std::vector<link::TraceEntry> entries) {
    if (entries.empty())
        return;
    std::vector<TraceRow> rows;
    rows.reserve(entries.size());
    // Entries that will not fit are annotated too, so the annotator's state stays right for those
    // after them.
    for (link::TraceEntry& e : entries)
        rows.push_back(m_annotator.next(std::move(e)));

    // Idle polling: a POLL (the address byte and its CHK) whose reply is a bare ACK. Rows count
    // from the first ever appended, so that a request in an earlier batch can be found.
    const uint64_t firstNew = m_dropped + m_rows.size();
    // A row already in the table that turns idle; views must be told of it once the positions are
    // final.
    std::optional<uint64_t> oldNowIdle;
    for (size_t i = 0; i < rows.size(); ++i) {
        TraceRow& r = rows[i];
        const std::vector<link::Word>& w = r.entry.words;
        const bool block = !w.empty() && link::modeOf(w.front());
        if (r.entry.direction == link::TraceEntry::Direction::MasterToPeripheral && block) {
            // Each new block from the master replaces the pending poll, so a reply can only match
            // the latest request. Master entries that do not start with a mode word leave it
            // alone.
            m_pollRequest.reset();
            if (w.size() == 2 && link::isPoll(static_cast<uint8_t>(link::byteOf(w.front()))))
                m_pollRequest = firstNew + i;
        } else if (r.entry.direction == link::TraceEntry::Direction::PeripheralToMaster) {
            if (m_pollRequest && r.entry.outcome == "ACK") {
                r.idle = true;
                // With m_dropped 50 and 100 rows in the table, firstNew is 150: request 152 is
                // rows[2] of this batch, request 149 is m_rows[99], and one below 50 is gone and
                // needs no mark.
                const uint64_t q = *m_pollRequest;
                if (q >= firstNew) {
                    rows[q - firstNew].idle = true;
                } else if (q >= m_dropped) {
                    m_rows[q - m_dropped].idle = true;
                    oldNowIdle = q;
                }
            }
            // Any reply uses up the request, so a second ACK is not taken for an idle one.
            m_pollRequest.reset();
        }
    }

    // Of a batch larger than the table only the newest part can show.
    const size_t max = static_cast<size_t>(m_maxRows);
    // With max 100, a batch of 250 skips 150 and empties the table, while a batch of 30 skips none
    // and keeps 70 old rows.
    const size_t skip = rows.size() > max ? rows.size() - max : 0;
    dropOldest(max - (rows.size() - skip));
    // Skipped rows were never in the table but do have numbers, so they count as dropped.
    m_dropped += skip;
    // Checked after the removal, which may have taken the row away and has shifted the positions
    // of the rest.
    if (oldNowIdle && *oldNowIdle >= m_dropped) {
        const int at = static_cast<int>(*oldNowIdle - m_dropped);
        emit dataChanged(index(at, 0), index(at, ColumnCount - 1));
    }
    const int first = static_cast<int>(m_rows.size());
    // The batch is not empty and max is at least 1, so the range holds at least one row.
    beginInsertRows({}, first, first + static_cast<int>(rows.size() - skip) - 1);
    for (size_t i = skip; i < rows.size(); ++i)
        m_rows.push_back(std::move(rows[i]));
    endInsertRows();
}

void TraceModel::setMaxRows(int maxRows) {
    m_maxRows = std::max(1, maxRows);
    dropOldest(static_cast<size_t>(m_maxRows));
}

void TraceModel::clear() {
    beginResetModel();
    // The numbering runs on across a clear, so no row number is used twice.
    m_dropped += m_rows.size();
    m_rows.clear();
    // The request is gone with its row, and a reply that comes later must not match it.
    m_pollRequest.reset();
    m_annotator.reset();
    endResetModel();
}

std::string TraceModel::line(int row) const {
    if (row < 0 || row >= rowCount())
        return {};
    return traceLine(m_rows[static_cast<size_t>(row)]);
}

} // namespace ravlok::debugwin
