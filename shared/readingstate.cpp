/*
 * Defines the two shared reading flags, both false at program start.
 */
#include "readingstate.h"

bool IsReading = false;
bool AutoScroll = false;
