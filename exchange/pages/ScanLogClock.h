#pragma once

#include "exchange/ScanLogRows.h"

// Now, on the steady clock and as local wall-clock time with its UTC offset.
ScanLogMoment ScanLogNow();
