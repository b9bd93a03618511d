/*
 * Builds a table with one control per type in two grid layouts, one above the other. The
 * constructor makes both halves and their headers; a row added later takes the same grid row in
 * both, which keeps them in step. Rows are remembered under their prefix, so their controls can be
 * fetched again without a search by object name. The arrays handed out hold plain pointers, and
 * the widgets belong to the grid as their Qt parent.
 */
#include "widgets/CoinGrid.h"

#include "widgets/Fields.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Pads to two decimal digits: 7 gives 07 and 15 stays 15. Object names are built from this text,
// so changing the width renames the controls.
QString typeText(int type) {
    return QStringLiteral("%1").arg(type, 2, 10, QLatin1Char('0'));
}

} // namespace

CoinGrid::CoinGrid(QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    for (int half = 0; half < 2; ++half) {
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(4);
        grid->setVerticalSpacing(2);
        // Starts at 1 because column 0 holds the row labels; without stretch there, spare width
        // goes to the type columns.
        for (int column = 1; column <= Columns; ++column)
            grid->setColumnStretch(column, 1);
        outer->addLayout(grid);
        m_halves[half] = grid;
    }
    for (int type = 0; type < Types; ++type) {
        auto* header = new QLabel(typeText(type), this);
        header->setObjectName(QStringLiteral("head") + typeText(type));
        header->setAlignment(Qt::AlignCenter);
        m_headers[type] = header;
        place(header, type, 0);
    }
}

// A type outside 0 to 15 gives a null pointer.
QLabel* CoinGrid::header(int type) const {
    return type >= 0 && type < Types ? m_headers[type] : nullptr;
}

// Puts the label into both halves and returns the row number, but does not store the row. The
// caller must append to m_rows afterwards, or the next row would land in the same place. With two
// rows stored the result is 3.
int CoinGrid::nextGridRow(const QString& label) {
    const int gridRow = int(m_rows.size()) + 1; // row 0 holds the headers
    for (QGridLayout* grid : m_halves)
        grid->addWidget(new QLabel(label, this), gridRow, 0);
    return gridRow;
}

void CoinGrid::place(QWidget* control, int type, int gridRow) {
    // Check boxes are centred in their cell, while the empty alignment lets other controls fill
    // theirs.
    const Qt::Alignment alignment =
        qobject_cast<QCheckBox*>(control) ? Qt::AlignHCenter : Qt::Alignment();
    // Type 11 goes into half 11 / 8 = 1 and column 11 % 8 + 1 = 4; the added 1 skips the label
    // column.
    m_halves[type / Columns]->addWidget(control, gridRow, type % Columns + 1, alignment);
}

CoinGrid::Fields CoinGrid::addFieldRow(const QString& label, const QString& prefix, bool editable) {
    const int gridRow = nextGridRow(label);
    // Only the prefix is given, so the boxes of this row stay null, and boxes() returns those
    // nulls for a field row.
    Row row{prefix};
    for (int type = 0; type < Types; ++type) {
        QLineEdit* field = nullptr;
        if (editable) {
            field = new QLineEdit(this);
            field->setObjectName(prefix + typeText(type));
            field->setAlignment(Qt::AlignCenter);
            setFieldColour(field, FieldColour::White);
        } else {
            field = makeReadOnlyField(this, prefix + typeText(type), Qt::AlignCenter);
        }
        field->setMinimumWidth(44);
        place(field, type, gridRow);
        row.fields[type] = field;
    }
    m_rows.push_back(row);
    return row.fields;
}

CoinGrid::Fields CoinGrid::addReadOnlyRow(const QString& label, const QString& prefix) {
    return addFieldRow(label, prefix, false);
}

CoinGrid::Fields CoinGrid::addEditableRow(const QString& label, const QString& prefix) {
    return addFieldRow(label, prefix, true);
}

CoinGrid::Boxes CoinGrid::addCheckRow(const QString& label, const QString& prefix,
                                      bool accelerators) {
    const int gridRow = nextGridRow(label);
    Row row{prefix};
    for (int type = 0; type < Types; ++type) {
        auto* box = new QCheckBox(this);
        box->setObjectName(prefix + typeText(type));
        // The box is too narrow for a caption; the accelerator works all the same.
        if (accelerators && type < 10)
            box->setShortcut(QKeySequence(Qt::ALT | Qt::Key(Qt::Key_0 + type)));
        place(box, type, gridRow);
        row.boxes[type] = box;
    }
    m_rows.push_back(row);
    return row.boxes;
}

CoinGrid::Fields CoinGrid::fields(const QString& prefix) const {
    // The first match wins, so if a prefix is used twice the later row cannot be reached here.
    for (const Row& row : m_rows) {
        if (row.prefix == prefix)
            return row.fields;
    }
    // The empty braces set all pointers to null instead of leaving them undefined.
    return {};
}

CoinGrid::Boxes CoinGrid::boxes(const QString& prefix) const {
    for (const Row& row : m_rows) {
        if (row.prefix == prefix)
            return row.boxes;
    }
    return {};
}
