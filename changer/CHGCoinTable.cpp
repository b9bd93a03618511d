/*
 * Builds the table one row at a time on two stacked grids. The constructor places the headers and
 * keeps both grids in m_blocks; each add call then takes the next row number, captions that row in
 * both grids, and puts types 0 to 7 in the first grid and 8 to 15 in the second. The returned
 * array is indexed by coin type, so a caller need not know about the split.
 */
#include "changer/CHGCoinTable.h"

#include "widgets/Fields.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
constexpr int kColumns = 8;
constexpr int kFieldWidth = 62;

// The number is formatted before the prefix is joined on, so a percent sign in the prefix is left
// alone. An empty prefix with type 3 gives the header "03".
QString typeName(const QString& prefix, int type) {
    return prefix + QStringLiteral("%1").arg(type, 2, 10, QLatin1Char('0'));
}
} // namespace

CHGCoinTable::CHGCoinTable(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    for (int block = 0; block < 2; ++block) {
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(4);
        grid->setVerticalSpacing(3);
        for (int column = 0; column < kColumns; ++column) {
            auto* header = new QLabel(typeName(QString(), block * kColumns + column), this);
            header->setAlignment(Qt::AlignCenter);
            grid->addWidget(header, 0, column + 1);
        }
        grid->setColumnMinimumWidth(0, 60);
        layout->addLayout(grid);
        m_blocks[size_t(block)] = grid;
    }
}

// Row 0 holds the headers, so the counter goes up before it is returned and the first row is 1.
// Field rows and check rows share it and appear in call order.
int CHGCoinTable::nextRow() {
    return ++m_rows;
}

void CHGCoinTable::placeCaption(int row, const QString& caption) {
    for (QGridLayout* grid : m_blocks)
        grid->addWidget(new QLabel(caption, this), row, 0, Qt::AlignLeft | Qt::AlignVCenter);
}

std::array<QLineEdit*, 16> CHGCoinTable::addFieldRow(const QString& caption,
                                                     const QString& prefix) {
    const int row = nextRow();
    placeCaption(row, caption);
    std::array<QLineEdit*, 16> fields{};
    for (int type = 0; type < 16; ++type) {
        QLineEdit* field = makeReadOnlyField(this, typeName(prefix, type), Qt::AlignCenter);
        field->setFixedWidth(kFieldWidth);
        // Type 11 goes to grid 11 / 8 = 1, column 11 % 8 + 1 = 4; the + 1 skips the caption
        // column.
        m_blocks[size_t(type / kColumns)]->addWidget(field, row, type % kColumns + 1);
        fields[size_t(type)] = field;
    }
    return fields;
}

std::array<QCheckBox*, 16> CHGCoinTable::addCheckRow(const QString& caption,
                                                     const QString& prefix) {
    const int row = nextRow();
    placeCaption(row, caption);
    std::array<QCheckBox*, 16> boxes{};
    for (int type = 0; type < 16; ++type) {
        auto* box = new QCheckBox(this);
        box->setObjectName(typeName(prefix, type));
        m_blocks[size_t(type / kColumns)]->addWidget(box, row, type % kColumns + 1,
                                                     Qt::AlignCenter);
        boxes[size_t(type)] = box;
    }
    return boxes;
}
