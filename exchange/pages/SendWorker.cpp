#include "exchange/pages/SendWorker.h"

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include <QComboBox>
#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>

#include "exchange/ConvertToCodePage.h"
#include "exchange/pages/CSendDlg.h"
#include "platform/AnsiCodePage.h"
#include "platform/MessagePresenter.h"
#include "platform/PlatformServices.h"
#include "platform/qt/DialogBuilder.h"
#include "resources/ResourceIds.h"
#include "resources/ResourceTypes.h"
#include "server/pages/MyEchoSocket.h"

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
        message.connection = page.m_clients.At(std::size_t(position));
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

// The page as the worker knows it. It is only ever looked at on the
// user-interface thread, where the page may also be destroyed.
using PageRef = std::shared_ptr<QPointer<CSendDlg>>;

// Runs work on the user-interface thread and waits for its answer. The
// promise makes the hand-over visible to the thread sanitizer as well.
template <typename Result>
Result RunOnUiThread(const std::function<Result()>& work) {
    std::promise<Result> answer;
    std::future<Result> result = answer.get_future();
    QMetaObject::invokeMethod(
        qApp, [&] { answer.set_value(work()); }, Qt::QueuedConnection);
    return result.get();
}

void SendWorker(PageRef page) {
    // A page that has gone away sends nothing.
    SendWorkerSteps::Message message = RunOnUiThread<SendWorkerSteps::Message>(
        [&page] { return *page ? SendWorkerSteps::Prepare(**page) : SendWorkerSteps::Message{}; });

    // The message is sent whole: what the system does not take at once
    // follows as the connection can take it, unless the connection fails.
    const bool pending = message.connection && message.connection->SendWhole(message.bytes) ==
                                                   AsyncSocket::SendResult::Pending;

    // The rest happens on the user-interface thread, which also gets the
    // worker's hold on the connection: the last hold may destroy it, and only
    // that thread may do so while it could be handling the connection's events.
    QMetaObject::invokeMethod(
        qApp,
        [page, pending, connection = std::move(message.connection),
         enable = message.sendButtonDisabled] {
            if (pending) {
                connection->SendPendingWhenWritable();
            }
            if (enable && *page) {
                SendWorkerSteps::EnableSendButton(**page);
            }
        },
        Qt::QueuedConnection);
}

}  // namespace

void StartSendWorker(CSendDlg* page) {
    std::thread(SendWorker, std::make_shared<QPointer<CSendDlg>>(page)).detach();
}
