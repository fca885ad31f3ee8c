#pragma once

class MyEchoSocket;

// What a socket's events call on the window that owns the sockets.
class EchoSocketOwner {
public:
    virtual void AcceptClient() = 0;
    virtual void OnClientData(MyEchoSocket& connection) = 0;
    virtual void RemoveClosedClient(MyEchoSocket& connection) = 0;
    // Timer 1: restarted after each receive notification.
    virtual void RestartReceiveTimer() = 0;

protected:
    ~EchoSocketOwner() = default;
};
