/*
 * Moves the fleet to a target size by sending connect or close commands and running the window's
 * loop until the window's list agrees with the reply. A wait follows each command, because the
 * server can accept only while that loop turns. The caller's totals gather the replies over the
 * turns.
 */
#include "bench/load/support/FleetConnection.h"

#include <QElapsedTimer>
#include <algorithm>
#include <optional>

#include "bench/load/support/BenchWindow.h"

namespace {

// Turns that even a listen backlog of 5 holds (Linux queues one more).
constexpr std::uint32_t kTurn = 5;

// Failures and closures add up over commands, while connected and cpuSeconds are already running
// values, so the latest replaces the old. The send figures are left as they were.
void Add(FleetReply& totals, const FleetReply& reply) {
    totals.connected = reply.connected;
    totals.failedConnects += reply.failedConnects;
    totals.slowConnects += reply.slowConnects;
    totals.slowestConnectMicros = std::max(totals.slowestConnectMicros, reply.slowestConnectMicros);
    totals.closedByServer += reply.closedByServer;
    totals.cpuSeconds = reply.cpuSeconds;
}

// Runs the window's loop until the fleet replies and the window lists what
// the reply says is connected.
bool AwaitListed(DeviceFleet& fleet, BenchWindow& window, int timeoutMs, FleetReply& totals) {
    std::optional<FleetReply> reply;
    const bool done = PumpUntil(
        [&] {
            // The reply is kept once taken, since the window may list the devices only some turns
            // of the loop later.
            if (!reply) {
                reply = fleet.TakeReply();
            }
            // Compares with the reply's count and not the target, so a turn with refused connects
            // still ends its wait.
            return reply && window.ListRows() == int(reply->connected);
        },
        timeoutMs);
    // A reply that came is counted even when the window did not list its devices in time.
    if (reply) {
        Add(totals, *reply);
    }
    return done;
}

}  // namespace

bool SetConnectedDevices(DeviceFleet& fleet, BenchWindow& window, std::uint16_t port,
                         std::uint32_t target, std::uint32_t inFlight, int timeoutMs,
                         FleetReply& totals) {
    QElapsedTimer clock;
    clock.start();
    // All waits share one deadline. With timeoutMs 1000 and 1200 ms gone, this still gives 1,
    // never zero or less.
    const auto left = [&] { return std::max<int>(1, timeoutMs - int(clock.elapsed())); };
    const std::uint32_t listed = std::uint32_t(window.ListRows());
    if (target < listed) {
        fleet.CloseNewest(listed - target);
        return AwaitListed(fleet, window, left(), totals);
    }
    if (inFlight > 0) {
        fleet.Connect(port, target - listed, inFlight);
        return AwaitListed(fleet, window, left(), totals);
    }
    while (std::uint32_t(window.ListRows()) < target && clock.elapsed() < timeoutMs) {
        const std::uint32_t failedBefore = totals.failedConnects;
        // From 0 listed to a target of 12, the turns are 5, 5 and 2.
        fleet.Connect(port, std::min(kTurn, target - std::uint32_t(window.ListRows())), kTurn);
        if (!AwaitListed(fleet, window, left(), totals) || totals.failedConnects > failedBefore) {
            return false;
        }
    }
    return std::uint32_t(window.ListRows()) == target;
}
