#pragma once

#include "debugwin/ReplyMeaning.h"
#include "debugwin/TraceText.h"
#include "link/Trace.h"

#include <QAbstractTableModel>

#include <deque>
#include <optional>
#include <vector>

namespace ravlok::debugwin {

// The rows of the trace table: the newest entries, at most maxRows of them.
class TraceModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Time, Direction, Address, Command, Words, Outcome, ColumnCount };
    static constexpr int kDefaultMaxRows = 5000;

    explicit TraceModel(QObject* parent = nullptr, int maxRows = kDefaultMaxRows);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Appends entries (oldest first) and drops the oldest rows beyond maxRows.
    void append(std::vector<link::TraceEntry> entries);
    void clear();

    // Everything shown, oldest first, and the stamp the times count from.
    std::vector<link::TraceEntry> entries() const;
    // The row as the text export writes it.
    std::string line(int row) const;
    uint64_t baseUs() const { return m_baseUs.value_or(0); }
    int maxRows() const { return m_maxRows; }

private:
    struct Row {
        link::TraceEntry entry;
        std::optional<uint8_t> address;
    };
    QString text(const Row& row, int column) const;

    int m_maxRows;
    std::deque<Row> m_rows;
    std::optional<uint64_t> m_baseUs; // the first entry since the last clear
    AddressTracker m_addresses;
    ReplyMeaning m_meanings; // a POLL reply's outcome reads "data: tube jam"
};

} // namespace ravlok::debugwin
