#pragma once

class QKeyEvent;
class QPushButton;
class QShowEvent;
class QWidget;

// What the device, dialog and statistics windows share as windows: a fixed single border with the
// system menu (and a minimise button where asked), a silver background, centring on the first
// showing, and a default button that Enter presses.
void setupFixedWindow(QWidget* window, bool minimiseButton);
void centreOnScreen(QWidget* window);

// Restoring a minimised window shows it again spontaneously; that is no new showing.
bool isNewShowing(const QShowEvent* event);

// For a window's showEvent: centres the window on its first showing and says whether this is a
// new showing.
class FirstShowing {
public:
    bool begin(QWidget* window, const QShowEvent* event);

private:
    bool m_shownBefore = false;
};

// Enter or Return in a window: presses the focused push button, else the default button.
// Returns true when the key was used.
bool pressDefaultButton(QWidget* window, QKeyEvent* event, QPushButton* defaultButton);
