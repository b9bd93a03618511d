#pragma once

#include <QString>

class QWidget;

// The application's title. On Linux it is the application display name, which the window system
// shows after every window's caption in its title bar (" MDB Test Application — velt MDB Tester")
// and in the task bar. Setting it gives every window, open or opened later, the new title at once.
void SetAppTitle(const QString& title);
QString AppTitle();

// What the title bar of a window shows: its caption, " — " and the application's title.
QString TitleBarText(const QWidget& window);
