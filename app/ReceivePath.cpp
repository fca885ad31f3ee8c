// The main window's receive path: one block from a client, decoded, typed,
// shown and saved.

#include <algorithm>
#include <string>

#include "app/CUlvexServerDlg.h"
#include "exchange/DecodeReceivedBlock.h"
#include "exchange/pages/CReceDlg.h"
#include "exchange/pages/ScanLog.h"
#include "platform/AnsiCodePage.h"
#include "platform/keyboard/KeyboardRecordBlock.h"
#include "resources/ResourceIds.h"

void CUlvexServerDlg::OnClientData(MyEchoSocket& connection) {
    std::uint8_t block[kMaxBlockSize + 1];
    const long received = connection.Receive(block, kMaxBlockSize);
    if (received < 0) {
        ShowLocalizedMessage(IDS_RECEIVE_FAILED);
        return;
    }
    const std::size_t n = std::size_t(received);
    block[n] = 0;

    // Keystrokes, when on, are gathered during decoding and queued as one
    // block, typed by the keyboard output's own thread.
    KeyboardRecordBlock keys;
    std::u16string text =
        DecodeReceivedBlock(connection.ReceivedCut(), block, n, m_encoding, m_keyboardOutput == 1,
                            {keys, m_services.ansiCodePage.AnsiCodePage()});
    keys.SendTo(m_services.keyboard);
    ShowReceivedText(connection, std::move(text));
}

void CUlvexServerDlg::ReceiveCutCharacter(MyEchoSocket& connection) {
    if (connection.ReceivedCut().count == 0) {
        return;
    }
    KeyboardRecordBlock keys;
    std::u16string text = DecodeCutCharacter(connection.ReceivedCut(), m_keyboardOutput == 1,
                                             {keys, m_services.ansiCodePage.AnsiCodePage()});
    keys.SendTo(m_services.keyboard);
    ShowReceivedText(connection, std::move(text));
}

void CUlvexServerDlg::ShowReceivedText(const MyEchoSocket& connection, std::u16string text) {
    // A zero unit (a NUL a device sent) cannot be shown; it is left out and
    // everything after it is kept.
    std::erase(text, u'\0');
    if (m_services.keyboard.IsFull()) {
        PauseReceiving(true);
    }

    m_recePage->m_receivedText.Append(text);
    m_recePage->Push();
    Push();
    m_recePage->ScrollToEnd();
    if (m_recePage->m_saveToFile == 1) {
        m_recePage->AppendToSaveFile(text);
    }
    m_scanLog->Receive(connection, text);
}
