#pragma once

#include <string_view>

// Appends bytes to the file open (for appending) as descriptor file, whole or
// not at all: when the file takes only part of them (a full disk, a FIFO that
// cannot take more at once), the part that went in is cut off again, so that
// what is written once there is room again does not follow half a record.
// True when every byte went in.
bool AppendWhole(int file, std::string_view bytes);
