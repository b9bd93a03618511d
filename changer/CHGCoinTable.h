#pragma once

#include <QString>
#include <QWidget>
#include <array>

class QCheckBox;
class QGridLayout;
class QLineEdit;

// The coin table of the change giver's windows: sixteen coin types in two blocks of eight
// columns (00 to 07 above, 08 to 15 below), each column headed by its two-digit type, each row
// captioned on the left. Controls are named prefix + two digits ("Fval03").
class CHGCoinTable : public QWidget {
public:
    explicit CHGCoinTable(QWidget* parent);

    // A row of silver, read-only, centred text fields.
    std::array<QLineEdit*, 16> addFieldRow(const QString& caption, const QString& prefix);
    std::array<QCheckBox*, 16> addCheckRow(const QString& caption, const QString& prefix);

private:
    int nextRow();
    void placeCaption(int row, const QString& caption);

    std::array<QGridLayout*, 2> m_blocks{};
    int m_rows = 0;
};
