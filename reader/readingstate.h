#pragma once
// The reading state other parts of the reader test (user-interface thread only).

// A reading is under way.
extern bool IsReading;
// Auto scrolling is on (only ever on while reading).
extern bool AutoScroll;
