/*
 * Gives windows a common frame, position and Enter key handling. setupFixedWindow belongs in
 * construction, after the layout is installed and before the window is shown; FirstShowing::begin
 * then runs from the show event, and pressDefaultButton from the key event.
 */
#include "widgets/FormBehaviour.h"

#include "widgets/Fields.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

void setupFixedWindow(QWidget* window, bool minimiseButton) {
    // CustomizeWindowHint switches off the default title bar hints, so only the buttons named here
    // are asked for.
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (minimiseButton)
        flags |= Qt::WindowMinimizeButtonHint;
    window->setWindowFlags(flags);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, FieldColour::Silver);
    palette.setColor(QPalette::Button, FieldColour::Silver);
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    // The layout then holds the window at its size hint; a layout installed later would not get
    // this constraint.
    if (window->layout())
        window->layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void centreOnScreen(QWidget* window) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

bool isNewShowing(const QShowEvent* event) {
    return !event->spontaneous();
}

bool FirstShowing::begin(QWidget* window, const QShowEvent* event) {
    if (!isNewShowing(event))
        return false;
    if (!m_shownBefore) {
        m_shownBefore = true;
        centreOnScreen(window);
    }
    return true;
}

bool pressDefaultButton(QWidget* window, QKeyEvent* event, QPushButton* defaultButton) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    auto* focused = qobject_cast<QPushButton*>(window->focusWidget());
    QPushButton* target = focused ? focused : defaultButton;
    // With a disabled target the key counts as unused, and the caller can pass it on.
    if (!target || !target->isEnabled())
        return false;
    target->click();
    return true;
}
