#include "exchange/pages/SendWorker.h"

#include <memory>
#include <string>
#include <thread>

#include <QComboBox>
#include <QPointer>
#include <QPushButton>

#include "app/CUlvexServerDlg.h"
#include "exchange/ConvertToCodePage.h"
#include "exchange/pages/CSendDlg.h"
#include "platform/AnsiCodePage.h"
#include "platform/MessagePresenter.h"
#include "platform/PlatformServices.h"
#include "platform/qt/DialogBuilder.h"
#include "resources/ResourceIds.h"
#include "resources/ResourceTypes.h"
#include "server/CLogDlg.h"

// The worker's steps that touch the page, its controls, the client table and
// message boxes. They run on the user-interface thread, carried there by the
// worker; only the send itself runs on the worker.
class SendWorkerSteps {
public:
    struct Message {
        std::shared_ptr<MyEchoSocket> connection;
        std::string bytes;
        bool sendButtonDisabled = false;
    };

    // Chooses the client and converts the text; no connection when there is
    // nothing to send.
    static Message Prepare(CSendDlg& page) {
        page.Pull();
        const int position = Control<QComboBox>(&page, IDC_CLIENT_COMBO)->currentIndex();
        if (position < 0) {
            // In Chinese whatever the interface language.
            page.m_services.messages.ShowMessage(LoadResourceString(IDS_NO_CLIENT_SELECTED));
            return {};
        }
        Control<QPushButton>(&page, IDC_SEND_BUTTON)->setEnabled(false);

        Message message;
        message.sendButtonDisabled = true;
        if (g_mainDialog) {
            message.connection = g_mainDialog->LogPage()->m_clientTable.At(std::size_t(position));
        }
        page.Pull();
        if (page.m_sendText.isEmpty()) {
            page.m_services.messages.ShowMessage("发送数据为空！");
            message.connection.reset();
            return message;
        }
        const std::u16string text(reinterpret_cast<const char16_t*>(page.m_sendText.utf16()),
                                  std::size_t(page.m_sendText.size()));
        message.bytes = ConvertToCodePage(text, page.m_services.ansiCodePage.AnsiCodePage());
        message.bytes.push_back('\0');
        return message;
    }

    static void EnableSendButton(CSendDlg& page) {
        Control<QPushButton>(&page, IDC_SEND_BUTTON)->setEnabled(true);
    }
};

namespace {

void SendWorker(QPointer<CSendDlg> page) {
    // A page that goes away while the worker waits simply never answers.
    SendWorkerSteps::Message message;
    QMetaObject::invokeMethod(
        page, [&] { message = SendWorkerSteps::Prepare(*page); }, Qt::BlockingQueuedConnection);

    // The message is sent whole: what the system does not take at once
    // follows as the connection can take it, unless the connection fails.
    if (message.connection &&
        message.connection->SendWhole(message.bytes) == AsyncSocket::SendResult::Pending) {
        QMetaObject::invokeMethod(
            page, [connection = message.connection] { connection->SendPendingWhenWritable(); },
            Qt::QueuedConnection);
    }

    if (message.sendButtonDisabled) {
        QMetaObject::invokeMethod(
            page, [page] { SendWorkerSteps::EnableSendButton(*page); }, Qt::QueuedConnection);
    }
}

}  // namespace

void StartSendWorker(CSendDlg* page) {
    std::thread(SendWorker, QPointer<CSendDlg>(page)).detach();
}
