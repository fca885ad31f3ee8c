#include "app/CUlvexServerDlg.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/CAboutDlg.h"
#include "exchange/pages/CReceDlg.h"
#include "exchange/pages/CSendDlg.h"
#include "exchange/pages/ScanLog.h"
#include "platform/MessagePresenter.h"
#include "platform/keyboard/KeyboardInjector.h"
#include "platform/qt/DialogBuilder.h"
#include "platform/qt/EnterEscapeFilter.h"
#include "platform/qt/MenuBarKeys.h"
#include "platform/qt/MenuBuilder.h"
#include "resources/ResourceIds.h"
#include "server/pages/CLogDlg.h"
#include "settings/MessageTexts.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

CUlvexServerDlg* g_mainDialog = nullptr;

CUlvexServerDlg::CUlvexServerDlg(PlatformServices& services, QWidget* parent)
    : QDialog(parent),
      m_services(services),
      m_icon(AppIcon()),
      m_scanLog(std::make_unique<ScanLog>([this] { OnScanLogFailed(); })) {
    LoadSettings(m_services.settingsStore);
    // Timer 1 only runs out; nothing waits for it.
    m_receiveTimer.setInterval(500);
    m_receiveTimer.setSingleShot(true);
    m_hideToTrayTimer.setSingleShot(true);
    m_startServerTimer.setSingleShot(true);
    connect(&m_hideToTrayTimer, &QTimer::timeout, this, &CUlvexServerDlg::HideToTray);
    connect(&m_startServerTimer, &QTimer::timeout, this, &CUlvexServerDlg::OnStartServerTimer);
    // Keyboard output tells of the desktop from its typing thread; the box
    // is shown on this one, in the language of the moment it is shown.
    // Keys may be going into another window meanwhile: the box does not
    // take the focus from it.
    m_services.keyboard.SetNoticeListener([this](KeyboardNotice notice) {
        const int id = KeyboardNoticeText(notice);
        QMetaObject::invokeMethod(
            this,
            [this, id] { m_services.messages.ShowNotice(LocalizedMessageText(m_language, id)); },
            Qt::QueuedConnection);
    });
    // The queue calls from its own thread; reading resumes on this one.
    m_services.keyboard.SetRoomCallback([this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_services.keyboard.IsFull()) {
                    PauseReceiving(false);
                }
            },
            Qt::QueuedConnection);
    });
}

int CUlvexServerDlg::KeyboardNoticeText(KeyboardNotice notice) {
    switch (notice) {
        case KeyboardNotice::kX11WindowsOnly:
            return IDS_KEYBOARD_X11_ONLY;
        case KeyboardNotice::kLayoutCharactersOnly:
            return IDS_KEYBOARD_LAYOUT_ONLY;
        case KeyboardNotice::kTypingStopped:
            return IDS_KEYBOARD_STOPPED;
        case KeyboardNotice::kSessionLocked:
            return IDS_KEYBOARD_SESSION_LOCKED;
        case KeyboardNotice::kShellExtensionDisabled:
            return IDS_KEYBOARD_ENABLE_EXTENSION;
        case KeyboardNotice::kPermissionRefused:
            return IDS_KEYBOARD_NOT_ALLOWED;
    }
    return IDS_KEYBOARD_LAYOUT_ONLY;
}

CUlvexServerDlg::~CUlvexServerDlg() {
    m_services.keyboard.SetNoticeListener({});
    m_services.keyboard.SetRoomCallback({});
    if (g_mainDialog == this) {
        g_mainDialog = nullptr;
    }
}

// Runs the window in a loop of its own rather than QDialog::exec(), which
// returns as soon as the dialog is hidden: hiding into the tray would end the
// program. Only done() (command 2) ends this loop.
int CUlvexServerDlg::DoModal() {
    OnInitDialog();
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    show();
    loop.exec(QEventLoop::DialogExec);
    return result();
}

bool CUlvexServerDlg::OnInitDialog() {
    // The window from its template: menu bar above a client area of the
    // template's size, with a caption, a minimize box and no sizing border.
    const DialogTemplate& dialog = *FindDialogTemplate(IDD_ULVEXSERVER_DIALOG);
    setWindowTitle(QString::fromUtf8(dialog.caption.data(), qsizetype(dialog.caption.size())));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_menuBar = new QMenuBar(this);
    layout->setMenuBar(m_menuBar);
    m_clientArea = new QWidget(this);
    layout->addWidget(m_clientArea);
    BuildDialogControls(dialog, m_clientArea);
    m_clientArea->setFixedSize(m_clientArea->size());
    BuildMenuBar(MainMenuTemplate(), m_menuBar, [this](int command) { OnCommand(command); });
    EnableMenuBarKeys(m_menuBar);
    m_englishRadio = Control<QRadioButton>(m_clientArea, IDC_ENGLISH_RADIO);
    m_chineseRadio = Control<QRadioButton>(m_clientArea, IDC_CHINESE_RADIO);
    connect(m_englishRadio, &QRadioButton::clicked, this, [this] { OnLanguageRadio(false); });
    connect(m_chineseRadio, &QRadioButton::clicked, this, [this] { OnLanguageRadio(true); });
    // Enter and Escape do nothing in this window (nor close it); the pages
    // created below decide for themselves.
    m_keyFilter = new EnterEscapeFilter(this);
    m_keyFilter->Install(this);
    Push();

    AddAboutItemToSystemMenu();
    setWindowIcon(m_icon);

    m_pageArea = FindControl(m_clientArea, IDC_PAGE_AREA)->geometry();
    m_logPage = new CLogDlg(m_clientArea, m_services.ansiCodePage);
    m_recePage = new CReceDlg(m_clientArea, m_services.fileChooser,
                              [this](int id) { ShowLocalizedMessage(id); });
    m_sendPage = new CSendDlg(m_clientArea, m_services, m_logPage->m_clientTable);
    for (QWidget* page : Pages()) {
        page->setGeometry(m_pageArea);
    }
    ShowPage(m_logPage);
    connect(m_logPage, &CLogDlg::ToggleListeningRequested, this, &CUlvexServerDlg::ToggleListening);
    connect(m_logPage, &CLogDlg::DisconnectSelectedRequested, this,
            &CUlvexServerDlg::DisconnectSelectedClient);
    connect(Control<QPushButton>(m_clientArea, IDC_LOG_PAGE_BUTTON), &QPushButton::clicked, this,
            [this] { ShowPage(m_logPage); });
    connect(Control<QPushButton>(m_clientArea, IDC_RECE_PAGE_BUTTON), &QPushButton::clicked, this,
            [this] { ShowPage(m_recePage); });
    connect(Control<QPushButton>(m_clientArea, IDC_SEND_PAGE_BUTTON), &QPushButton::clicked, this,
            [this] { ShowPage(m_sendPage); });

    Control<QLineEdit>(m_logPage, IDC_PORT_EDIT)->setMaxLength(5);
    m_listenSocket.SetOwner(this);
    m_logPage->m_portText = QStringLiteral("8080");

    Control<QPushButton>(m_recePage, IDC_BROWSE_BUTTON)->setEnabled(false);
    Control<QPushButton>(m_logPage, IDC_DISCONNECT_BUTTON)->setEnabled(false);
    // The client table starts empty: nothing to disconnect.
    MenuItemAt(m_menuBar, {0, 2})->setEnabled(false);
    MenuItemAt(m_menuBar, {0, 3})->setEnabled(false);

    ApplySettingsAtStart();
    m_logPage->m_ipText = GetLocalAddress();

    m_logPage->Push();
    Push();

    FillTrayIcon();
    ApplyLogonStart();
    RestoreScanLogAtStart();

    g_mainDialog = this;
    return true;
}

std::array<QWidget*, 3> CUlvexServerDlg::Pages() const {
    return {m_logPage, m_recePage, m_sendPage};
}

void CUlvexServerDlg::ShowPage(QWidget* page) {
    for (QWidget* each : Pages()) {
        each->setVisible(each == page);
    }
}

void CUlvexServerDlg::Push() {
    SetControlText(m_clientArea, IDC_STATUS_EDIT, m_statusText);
    SetControlText(m_clientArea, IDC_CLIENT_COUNT_EDIT, QString::number(m_clientCount));
    // The tray's tip tells the same as these two fields.
    UpdateTrayToolTip();
}

void CUlvexServerDlg::Pull() {
    m_statusText = Control<QLineEdit>(m_clientArea, IDC_STATUS_EDIT)->text();
    m_clientCount = Control<QLineEdit>(m_clientArea, IDC_CLIENT_COUNT_EDIT)->text().toInt();
}

void CUlvexServerDlg::ShowLocalizedMessage(int id) {
    m_services.messages.ShowMessage(LocalizedMessageText(m_language, id));
}

void CUlvexServerDlg::OnCommand(int id) {
    if (OnSettingsCommand(id)) {
        return;
    }
    switch (id) {
        case IDCANCEL:
            reject();
            break;
        case ID_TOGGLE_LISTENING:
            ToggleListening();
            break;
        case ID_DISCONNECT:
            DisconnectSelectedClient();
            break;
        case ID_DISCONNECT_ALL:
            DisconnectAllClients();
            break;
        case ID_ABOUT:
            ShowAboutBox();
            break;
        default:
            break;
    }
}

void CUlvexServerDlg::reject() {
    // Whatever is still queued would otherwise go on being typed into
    // whichever window has the focus after this one has gone.
    m_services.keyboard.Shutdown();
    QDialog::reject();
}

void CUlvexServerDlg::Quit() {
    // First, so that typing stops before anything else is done.
    m_services.keyboard.Shutdown();
    // A box's own loop runs inside this window's: each is closed, and the
    // loops unwind from the innermost once this returns.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget != this && widget->isVisible() && widget->isModal()) {
            widget->close();
        }
    }
    reject();
}

void CUlvexServerDlg::PauseReceiving(bool paused) {
    if (m_receivingPaused == paused || !m_logPage) {
        return;
    }
    m_receivingPaused = paused;
    for (std::size_t i = 0; i < m_logPage->m_clientTable.Count(); ++i) {
        m_logPage->m_clientTable.At(i)->PauseReceiving(paused);
    }
}

void CUlvexServerDlg::ShowAboutBox() {
    CAboutDlg about(this);
    about.exec();
}

#ifdef Q_OS_WIN

void CUlvexServerDlg::AddAboutItemToSystemMenu() {
    const std::string_view text = LoadResourceString(IDS_ABOUTBOX);
    HMENU systemMenu = GetSystemMenu(reinterpret_cast<HWND>(winId()), FALSE);
    if (text.empty() || !systemMenu) {
        return;
    }
    const QString item = QString::fromUtf8(text.data(), qsizetype(text.size()));
    AppendMenuW(systemMenu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(systemMenu, MF_STRING, IDM_ABOUTBOX, reinterpret_cast<LPCWSTR>(item.utf16()));
}

bool CUlvexServerDlg::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    const MSG* msg = static_cast<const MSG*>(message);
    if (msg->message == WM_SYSCOMMAND && (msg->wParam & 0xFFF0) == IDM_ABOUTBOX) {
        ShowAboutBox();
        *result = 0;
        return true;
    }
    return QDialog::nativeEvent(eventType, message, result);
}

#else

// The window menu of an X11 window belongs to the window manager and takes no
// items from the program; the about box is reached through Help > About.
void CUlvexServerDlg::AddAboutItemToSystemMenu() {}

bool CUlvexServerDlg::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    return QDialog::nativeEvent(eventType, message, result);
}

#endif
