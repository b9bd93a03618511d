#pragma once

#include "debugwin/TraceText.h"
#include "link/Trace.h"

#include <QAbstractTableModel>

#include <deque>
#include <optional>
#include <vector>

namespace ravlok::debugwin {

// The rows of the trace table: the newest entries, at most maxRows of them. The window keeps
// maxRows at the library's ring size, so the table holds what the library holds.
class TraceModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Time, Delta, Direction, Address, Command, Words, Outcome, Meaning, ColumnCount };
    static constexpr int kDefaultMaxRows = 10000;

    explicit TraceModel(QObject* parent = nullptr, int maxRows = kDefaultMaxRows);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Appends entries (oldest first, in wire order) and drops the oldest rows beyond maxRows.
    void append(std::vector<link::TraceEntry> entries);
    void clear();
    int maxRows() const { return m_maxRows; }
    // Drops the oldest rows beyond the new limit.
    void setMaxRows(int maxRows);

    const TraceRow& row(int row) const { return m_rows[static_cast<size_t>(row)]; }
    // The row as the text export writes it.
    std::string line(int row) const;
    // The text of a cell, as shown.
    QString text(int row, int column) const;

private:
    void dropOldest(size_t keep);

    int m_maxRows;
    std::deque<TraceRow> m_rows;
    uint64_t m_dropped = 0; // rows dropped from the front, ever
    std::optional<uint64_t>
        m_pollRequest; // the last POLL request's row number, counted from the first
    TraceAnnotator m_annotator;
};

} // namespace ravlok::debugwin
