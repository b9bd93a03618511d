/*
 * Creates read-only value fields and keeps their background colour in the palette, where
 * fieldColour reads back what setFieldColour stored.
 */
#include "widgets/Fields.h"

#include <QLineEdit>
#include <QPalette>

QLineEdit* makeReadOnlyField(QWidget* parent, const QString& objectName, Qt::Alignment alignment) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setReadOnly(true);
    field->setFocusPolicy(Qt::NoFocus);
    field->setAlignment(alignment);
    setFieldColour(field, FieldColour::Silver);
    return field;
}

void setFieldColour(QLineEdit* field, const QColor& colour) {
    // A copy is changed and set again, so the field's other colour roles survive.
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, colour);
    field->setPalette(palette);
}

QColor fieldColour(const QLineEdit* field) {
    return field->palette().color(QPalette::Base);
}
