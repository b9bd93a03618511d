#pragma once

#include <QColor>
#include <Qt>

class QLineEdit;
class QString;
class QWidget;

// Background colours the windows use to mark their fields.
namespace FieldColour {
inline const QColor Silver{192, 192, 192};
inline const QColor White{255, 255, 255};
inline const QColor Yellow{255, 255, 0};
inline const QColor Red{255, 0, 0};
inline const QColor Aqua{0, 255, 255};
inline const QColor Teal{0, 128, 128};
} // namespace FieldColour

// A read-only text field that shows a value: no tab stop, silver background.
QLineEdit* makeReadOnlyField(QWidget* parent, const QString& objectName,
                             Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

// The background colour of a field lives in the palette's Base role.
void setFieldColour(QLineEdit* field, const QColor& colour);
QColor fieldColour(const QLineEdit* field);
