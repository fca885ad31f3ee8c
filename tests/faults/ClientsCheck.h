#pragma once

#include <QString>

class CUlvexServerDlg;

// What breaks the agreement between the client table, the client list, the
// combo box of the send page, both counts and the disconnect and send
// controls; empty when they agree. Row i of both lists must name the same
// peer, and no two entries may share a socket.
QString ClientsInconsistency(CUlvexServerDlg& dialog);
