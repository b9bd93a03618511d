#pragma once

class QGridLayout;
class QLabel;
class QString;
class QWidget;

// Puts a caption, right-aligned, in the grid cell left of its field and makes the field its buddy.
// Returns the caption, for a window that names or hides it.
QLabel* addLabelled(QGridLayout* grid, int row, int column, const QString& caption, QWidget* field);
