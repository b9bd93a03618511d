#pragma once

class QKeyEvent;
class QPushButton;
class QWidget;

// What the change giver's windows share as windows: a fixed single border with the system menu
// (and a minimise button where asked), a silver background, centring on the first showing, and a
// default button that Enter presses.
void setupFixedWindow(QWidget* window, bool minimiseButton);
void centreOnScreen(QWidget* window);

// Enter or Return in a window: presses the focused push button, else the default button.
// Returns true when the key was used.
bool pressDefaultButton(QWidget* window, QKeyEvent* event, QPushButton* defaultButton);
