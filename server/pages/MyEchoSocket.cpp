/*
 * Passes socket events on to the owner and drops them without one; receive and accept also need
 * error code 0, a close does not.
 */
#include "server/pages/MyEchoSocket.h"

#include "server/pages/EchoSocketOwner.h"

void MyEchoSocket::OnReceive(int errorCode) {
    if (errorCode == 0 && m_owner) {
        m_owner->OnClientData(*this);
        m_owner->RestartReceiveTimer();
    }
}

void MyEchoSocket::OnAccept(int errorCode) {
    if (errorCode == 0 && m_owner) {
        m_owner->AcceptClient();
    }
}

void MyEchoSocket::OnClose(int) {
    if (m_owner) {
        m_owner->RemoveClosedClient(*this);
    }
}
