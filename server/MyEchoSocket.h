#pragma once

#include "platform/qt/AsyncSocket.h"

class EchoSocketOwner;

// The one socket class: the listening socket and every client connection.
// Its events go to its owner, the main window.
class MyEchoSocket : public AsyncSocket {
public:
    explicit MyEchoSocket(EchoSocketOwner* owner = nullptr) : m_owner(owner) {}
    void SetOwner(EchoSocketOwner* owner) { m_owner = owner; }

protected:
    void OnReceive(int errorCode) override;
    void OnAccept(int errorCode) override;
    void OnClose(int errorCode) override;

private:
    EchoSocketOwner* m_owner;
};
