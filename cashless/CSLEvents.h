#pragma once

#include "Ravlok32.h"

#include <QString>

// How the cashless reader window puts a reader's events and its session's state into words.
// decimals: the reader's decimal places, for the amounts.

// The event of a poll record, in words; empty for a record without an event (Status 0) or one
// with only the error bit (the window shows the library's text for that).
QString CSLEventText(const TCashlessPoll& poll, int decimals);

// The session's state, in plain words: "idle", "session open, funds 10.00", ...
QString CSLStateText(const TCashlessPoll& poll, int decimals);

// The kind of a MALFUNCTION/ERROR code (its high nibble), in words.
QString CSLErrorKind(int readerError);
