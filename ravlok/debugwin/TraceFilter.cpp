/*
 * Decides which trace rows a view shows. A setter that changes something stores the new value and
 * calls changed(), which makes Qt put the rows through filterAcceptsRow again; setting the same
 * value costs nothing. Rows are read directly from the TraceModel, which must outlive the filter.
 */
#include "debugwin/TraceFilter.h"

#include "debugwin/TraceModel.h"

namespace ravlok::debugwin {

TraceFilter::TraceFilter(TraceModel& model, QObject* parent)
    : QSortFilterProxyModel(parent), m_model(model) {
    setSourceModel(&model);
}

void TraceFilter::setAddress(std::optional<uint8_t> address) {
    if (address == m_address)
        return;
    m_address = address;
    changed();
}

void TraceFilter::setHideIdle(bool hide) {
    if (hide == m_hideIdle)
        return;
    m_hideIdle = hide;
    changed();
}

void TraceFilter::setSearch(const QString& text) {
    // Trimmed, so a search of blanks alone counts as no search.
    const QString t = text.trimmed();
    if (t == m_search)
        return;
    m_search = t;
    changed();
}

bool TraceFilter::active() const {
    return m_address || m_hideIdle || !m_search.isEmpty();
}

void TraceFilter::changed() {
    invalidateFilter();
}

bool TraceFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    if (sourceRow < 0 || sourceRow >= m_model.rowCount())
        return false;
    const TraceRow& row = m_model.row(sourceRow);
    if (m_address && row.address && *row.address != *m_address)
        return false;
    if (m_hideIdle && row.idle)
        return false;
    if (m_search.isEmpty())
        return true;
    // The search runs last, as it builds the text of up to every column; one matching cell is
    // enough.
    for (int c = 0; c < TraceModel::ColumnCount; ++c)
        if (m_model.text(sourceRow, c).contains(m_search, Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace ravlok::debugwin
