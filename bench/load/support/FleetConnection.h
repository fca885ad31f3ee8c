#pragma once

#include <cstdint>

#include "bench/load/support/DeviceFleet.h"

class BenchWindow;

// Brings the number of devices connected to the window to target, and
// returns whether the window then lists exactly that many clients.
//
// With inFlight 0, devices connect in turns no larger than the listen
// backlog, and each turn waits until the window has listed the one before,
// so no handshake is ever dropped. Otherwise they connect all at once with up
// to inFlight handshakes under way, as devices do after a restart of the
// server; dropped handshakes show in the reply's slow connects. Too many
// devices are closed newest first. totals sums the replies.
bool SetConnectedDevices(DeviceFleet& fleet, BenchWindow& window, std::uint16_t port,
                         std::uint32_t target, std::uint32_t inFlight, int timeoutMs,
                         FleetReply& totals);
