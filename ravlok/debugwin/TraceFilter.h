#pragma once

#include <QSortFilterProxyModel>

#include <cstdint>
#include <optional>

namespace ravlok::debugwin {

class TraceModel;

// Which rows of the trace show: one address or all, idle polling (a POLL answered by a bare ACK,
// and the ACK) hidden or not, and only rows whose text holds the search text.
class TraceFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit TraceFilter(TraceModel& model, QObject* parent = nullptr);

    // None: every address. Rows without an address (notes, bus resets) show either way.
    void setAddress(std::optional<uint8_t> address);
    void setHideIdle(bool hide);
    void setSearch(const QString& text);
    bool active() const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    void changed();

    TraceModel& m_model;
    std::optional<uint8_t> m_address;
    bool m_hideIdle = false;
    QString m_search;
};

} // namespace ravlok::debugwin
