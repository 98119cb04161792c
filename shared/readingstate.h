#pragma once
// The reading state, tested by the reader and by the reading text boxes (user-interface thread
// only).

// A reading is under way.
extern bool IsReading;
// Auto scrolling is on (only ever on while reading).
extern bool AutoScroll;
