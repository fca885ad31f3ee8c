#pragma once

#include "exchange/DecodeReceivedBlock.h"
#include "platform/qt/AsyncSocket.h"

class EchoSocketOwner;

// The one socket class: the listening socket and every client connection.
// Its events go to its owner, the main window.
class MyEchoSocket : public AsyncSocket {
public:
    explicit MyEchoSocket(EchoSocketOwner* owner = nullptr) : m_owner(owner) {}
    void SetOwner(EchoSocketOwner* owner) { m_owner = owner; }
    // The character this connection's last block ended in the middle of.
    CutCharacter& ReceivedCut() { return m_receivedCut; }

protected:
    void OnReceive(int errorCode) override;
    void OnAccept(int errorCode) override;
    void OnClose(int errorCode) override;

private:
    EchoSocketOwner* m_owner;
    CutCharacter m_receivedCut;
};
