#pragma once

#include <QCursor>
#include <optional>

// The screen cursor saved by ButtonsOff and restored by ButtonsOn: each window keeps one.
// Saving takes the cursor as it is now (none, or an override), then shows the busy cursor;
// restoring puts back exactly what was saved.
class SavedCursor {
public:
    void saveAndShowBusy();
    void restore();

private:
    std::optional<Qt::CursorShape> m_saved; // empty: no override cursor was set
};
