#include "connection_code/view/ConnectionCodeView.h"

#include <memory>
#include <string>

#include <QPainter>

#include "connection_code/QrEncoder.h"
#include "exchange/ConvertToCodePage.h"
#include "platform/AnsiCodePage.h"

namespace {

constexpr int kModulePixels = 4;

}  // namespace

QString ConnectionCodeText(const QString& ipText, const QString& portText) {
    return QStringLiteral("**") + ipText + u'*' + portText + u'*';
}

ConnectionCodeView::ConnectionCodeView(std::function<QString()> text,
                                       AnsiCodePageProvider& ansiCodePage, QWidget* parent)
    : QFrame(parent), m_text(std::move(text)), m_ansiCodePage(ansiCodePage) {
    setFrameShape(QFrame::Box);
    QPalette black = palette();
    black.setColor(QPalette::WindowText, Qt::black);
    setPalette(black);
}

void ConnectionCodeView::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);

    // The code carries the text as a device receives it: in the system's
    // narrow code page, characters it lacks replaced by its default one.
    const QString text = m_text();
    const std::string narrow =
        ConvertToCodePage(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                              std::size_t(text.size())),
                          m_ansiCodePage.AnsiCodePage());
    const auto encoder = std::make_unique<QrEncoder>();
    if (!encoder->Encode(narrow.c_str())) {
        return;  // the frame stays as drawn; the next paint tries again
    }

    // White over the whole control, then 4 × 4 pixels per dark module,
    // centred; a symbol larger than the control is cut on both sides.
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const int side = kModulePixels * encoder->symbolSize;
    const int ox = (width() - side) / 2;
    const int oy = (height() - side) / 2;
    for (int x = 0; x < encoder->symbolSize; ++x) {
        for (int y = 0; y < encoder->symbolSize; ++y) {
            if (encoder->modules[x][y]) {
                painter.fillRect(ox + kModulePixels * x, oy + kModulePixels * y, kModulePixels,
                                 kModulePixels, Qt::black);
            }
        }
    }
}
