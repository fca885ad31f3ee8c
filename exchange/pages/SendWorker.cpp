#include "exchange/pages/SendWorker.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include <QComboBox>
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

using Message = SendWorkerSteps::Message;

// Prepares the message on the user-interface thread and waits for it, or
// until the worker is stopped: the page, going away, stops its workers and
// joins them, so its thread will never run a call still queued for it. The
// call is queued to the page, which drops it when it goes.
std::optional<Message> PrepareOnUiThread(CSendDlg* page, std::stop_token stop) {
    struct Answer {
        std::mutex mutex;
        std::condition_variable_any ready;
        std::optional<Message> message;
    };
    const auto answer = std::make_shared<Answer>();
    QMetaObject::invokeMethod(
        page,
        [page, answer] {
            Message message = SendWorkerSteps::Prepare(*page);
            const std::lock_guard lock(answer->mutex);
            answer->message = std::move(message);
            answer->ready.notify_one();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(answer->mutex);
    answer->ready.wait(lock, stop, [&] { return answer->message.has_value(); });
    return std::move(answer->message);
}

// The page outlives this function: it joins the worker before it goes, so
// the worker may queue calls to it to the end.
void SendWorker(std::stop_token stop, CSendDlg* page) {
    Message message = PrepareOnUiThread(page, stop).value_or(Message{});

    // The message is sent whole: what the system does not take at once
    // follows as the connection can take it, unless the connection fails.
    const bool pending = message.connection && message.connection->SendWhole(message.bytes) ==
                                                   AsyncSocket::SendResult::Pending;

    // The rest happens on the user-interface thread, which also gets the
    // worker's hold on the connection: the last hold may destroy it, and only
    // that thread may do so while it could be handling the connection's events.
    // A page that has gone dropped the call, and with it the hold, on that thread.
    QMetaObject::invokeMethod(
        page,
        [page, pending, connection = std::move(message.connection),
         enable = message.sendButtonDisabled] {
            if (pending) {
                connection->SendPendingWhenWritable();
            }
            if (enable) {
                SendWorkerSteps::EnableSendButton(*page);
            }
        },
        Qt::QueuedConnection);
}

}  // namespace

SendWorkers::~SendWorkers() {
    // All are stopped before the first is joined, so that they end together.
    for (Worker& worker : m_workers) {
        worker.thread.request_stop();
    }
    m_workers.clear();
}

void SendWorkers::Start() {
    // Workers that have ended are joined here, so that their number stays small.
    std::erase_if(m_workers, [](const Worker& worker) { return worker.finished->load(); });
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::jthread thread([this, finished](std::stop_token stop) {
        SendWorker(stop, &m_page);
        finished->store(true);
    });
    m_workers.push_back({std::move(thread), std::move(finished)});
}

void StartSendWorker(CSendDlg* page) {
    page->m_workers.Start();
}
