/*
 * Each pair takes two columns, so column 2 fills 2 and 3; the caption gets the field's parent as
 * its own.
 */
#include "widgets/LabelledField.h"

#include <QGridLayout>
#include <QLabel>

QLabel* addLabelled(QGridLayout* grid, int row, int column, const QString& caption,
                    QWidget* field) {
    auto* label = new QLabel(caption, field->parentWidget());
    label->setBuddy(field);
    grid->addWidget(label, row, column, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(field, row, column + 1);
    return label;
}
