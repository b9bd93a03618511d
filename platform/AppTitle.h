#pragma once

#include <QString>

// The application's title. On Linux it is the application display name, which the window system
// shows after every window's caption in its title bar (" MDB Test Application — velt MDB Tester")
// and in the task bar.
void SetAppTitle(const QString& title);
QString AppTitle();
