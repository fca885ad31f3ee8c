#include "exchange/pages/CReceDlg.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QtEndian>

#include "exchange/pages/ReceivedTextView.h"
#include "platform/FileChooser.h"
#include "platform/linux/AppendFile.h"
#include "platform/qt/DialogBuilder.h"
#include "platform/qt/EnterEscapeFilter.h"
#include "resources/ResourceIds.h"

namespace {

// The chooser's filters are in Chinese in both interface languages.
constexpr char kSaveFileFilter[] = "文本文件(*.txt)|*.txt|所有文件(*.*)|*.*||";

}  // namespace

CReceDlg::CReceDlg(QWidget* parent, FileChooser& fileChooser,
                   std::function<void(int)> showLocalizedMessage)
    : QWidget(parent),
      m_fileChooser(fileChooser),
      m_showLocalizedMessage(std::move(showLocalizedMessage)),
      m_keyFilter(new EnterEscapeFilter(this)) {
    BuildDialogControls(*FindDialogTemplate(IDD_RECE), this,
                        [this](const ControlTemplate& control, QWidget* page) -> QWidget* {
                            if (control.id != IDC_RECEIVED_EDIT) {
                                return nullptr;
                            }
                            m_view = new ReceivedTextView(m_receivedText, page);
                            return m_view;
                        });
    m_keyFilter->Install(this);
    connect(Control<QPushButton>(this, IDC_RECE_CLEAR_BUTTON), &QPushButton::clicked, this,
            &CReceDlg::OnClear);
    connect(Control<QCheckBox>(this, IDC_SAVE_CHECK), &QCheckBox::clicked, this, &CReceDlg::OnSave);
    connect(Control<QPushButton>(this, IDC_BROWSE_BUTTON), &QPushButton::clicked, this,
            &CReceDlg::OnBrowse);
}

void CReceDlg::Push() {
    m_view->Refresh();
    Control<QCheckBox>(this, IDC_SAVE_CHECK)->setChecked(m_saveToFile != 0);
}

void CReceDlg::Pull() {
    m_saveToFile = Control<QCheckBox>(this, IDC_SAVE_CHECK)->isChecked() ? 1 : 0;
}

void CReceDlg::ScrollToEnd() {
    m_view->ScrollToEnd();
}

void CReceDlg::OnClear() {
    m_receivedText.Clear();
    m_view->Refresh();
}

// After the click has ticked or unticked the box. The path is taken from
// field 1016 only now; with none there, the chooser asks for one.
void CReceDlg::OnSave() {
    Pull();
    auto* browse = Control<QPushButton>(this, IDC_BROWSE_BUTTON);
    if (m_saveToFile != 1) {
        browse->setEnabled(false);
        return;
    }
    m_savePath = Control<QLineEdit>(this, IDC_SAVE_PATH_EDIT)->text();
    if (!m_savePath.isEmpty() || ChooseSavePath()) {
        browse->setEnabled(true);
        return;
    }
    m_saveToFile = 0;
    Push();
    browse->setEnabled(false);
}

void CReceDlg::OnBrowse() {
    ChooseSavePath();
}

bool CReceDlg::ChooseSavePath() {
    const std::optional<std::string> path = m_fileChooser.ChooseFile("txt", kSaveFileFilter);
    if (!path) {
        return false;
    }
    m_savePath = QString::fromStdString(*path);
    Control<QLineEdit>(this, IDC_SAVE_PATH_EDIT)->setText(m_savePath);
    return true;
}

void CReceDlg::AppendToSaveFile(std::u16string_view text) {
    // The file is opened and closed for every block, so every call of the
    // file layer is paid on every block: one open, one write, one close.
    AppendFile file;
    if (m_savePath.isEmpty() || !file.Open(QFile::encodeName(m_savePath).constData())) {
        m_showLocalizedMessage(IDS_OPEN_FILE_FAILED);
        return;
    }
    QByteArray bytes(qsizetype(text.size() * 2), Qt::Uninitialized);
    qToLittleEndian<char16_t>(text.data(), qsizetype(text.size()), bytes.data());
    // A write the disk does not take (a full disk) is reported like a file
    // that cannot be opened. The file holds whole blocks only, and the blocks
    // saved once there is room again do not follow half a character or half
    // a scan.
    if (!file.Append(std::string_view(bytes.constData(), std::size_t(bytes.size())))) {
        m_showLocalizedMessage(IDS_OPEN_FILE_FAILED);
    }
}
