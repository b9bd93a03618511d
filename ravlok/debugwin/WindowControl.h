#pragma once

namespace ravlok::debugwin {

class DebugSource;
class DebugWin;
class SimPanelRegistry;

// The library's one debug window. GUI thread only: the window is a Qt widget, and the exported
// operations that reach these are documented as called from the application's GUI thread.
//
// The first open creates the window over source and panels; later opens show and raise the same
// window (source and panels are then not looked at). Without a QApplication (a program without a
// GUI) the answer is MDB_ERR_UNSUPPORTED and nothing is created.
int openDebugWindow(DebugSource& source, SimPanelRegistry& panels);
// Hides the window. MDB_OK also when it was never opened.
int closeDebugWindow();
// The window, or null before the first open.
DebugWin* debugWindow();

} // namespace ravlok::debugwin
