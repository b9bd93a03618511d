#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <vector>

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;

// The table of the sixteen coin or bill types: two halves of eight columns, types 00-07 above
// and 08-15 below, each column headed by its two-digit type. The window adds its rows in order
// from top to bottom; every row has a label on the left of each half and one control per type,
// named prefix + two digits ("Fval03", "Funlock15").
class CoinGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int Types = 16;
    static constexpr int Columns = 8;
    using Fields = std::array<QLineEdit*, Types>;
    using Boxes = std::array<QCheckBox*, Types>;

    explicit CoinGrid(QWidget* parent);

    // Read-only value fields: centred, silver, no tab stop.
    Fields addReadOnlyRow(const QString& label, const QString& prefix);
    // Fields the user types into: centred, white, tab stops in type order.
    Fields addEditableRow(const QString& label, const QString& prefix);
    // Check boxes without caption; with accelerators, Alt+0 .. Alt+9 toggle types 0 to 9.
    Boxes addCheckRow(const QString& label, const QString& prefix, bool accelerators = false);

    // The controls of a row added before; null pointers for a prefix of another kind or none.
    Fields fields(const QString& prefix) const;
    Boxes boxes(const QString& prefix) const;

    QLabel* header(int type) const;

private:
    struct Row {
        QString prefix;
        Fields fields{};
        Boxes boxes{};
    };

    Fields addFieldRow(const QString& label, const QString& prefix, bool editable);
    int nextGridRow(const QString& label);
    void place(QWidget* control, int type, int gridRow);

    std::array<QGridLayout*, 2> m_halves{};
    std::array<QLabel*, Types> m_headers{};
    std::vector<Row> m_rows;
};
