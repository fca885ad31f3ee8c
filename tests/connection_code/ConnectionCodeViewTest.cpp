#include <QImage>
#include <QLineEdit>
#include <QTest>

#include "resources/ResourceIds.h"
#include "server/pages/CLogDlg.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/WidgetTestSupport.h"
#include "tests/support/ZbarScan.h"

namespace {

// What a reader gets from control 1038 as it is on screen, with the quiet
// zone a reader needs added around the control.
std::optional<std::string> ReadControl(QWidget* control) {
    const QImage shot = control->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
    constexpr int kMargin = 24;
    QImage padded(shot.width() + 2 * kMargin, shot.height() + 2 * kMargin,
                  QImage::Format_Grayscale8);
    padded.fill(255);
    for (int y = 0; y < shot.height(); ++y) {
        std::copy_n(shot.constScanLine(y), shot.width(), padded.scanLine(y + kMargin) + kMargin);
    }
    std::vector<unsigned char> pixels;
    for (int y = 0; y < padded.height(); ++y) {
        pixels.insert(pixels.end(), padded.constScanLine(y),
                      padded.constScanLine(y) + padded.width());
    }
    return ScanQrCode(pixels.data(), padded.width(), padded.height());
}

}  // namespace

class ConnectionCodeViewTest : public QObject {
    Q_OBJECT

private slots:
    // The code follows every edit of the port field and always reads back as
    // the text the fields show.
    void followsThePortField() {
        MainWindowFixture fixture;
        QWidget* code = FindControl(fixture.dialog.LogPage(), IDC_CONNECTION_CODE);
        QVERIFY(code);
        QCOMPARE(ReadControl(code), std::optional<std::string>("**127.0.0.1*8080*"));

        auto* port = Control<QLineEdit>(fixture.dialog.LogPage(), IDC_PORT_EDIT);
        port->setFocus();
        QTest::keyClick(port, Qt::Key_Backspace);
        QCOMPARE(ReadControl(code), std::optional<std::string>("**127.0.0.1*808*"));
        port->clear();
        QCOMPARE(ReadControl(code), std::optional<std::string>("**127.0.0.1**"));
        QTest::keyClicks(port, "9a1");
        QCOMPARE(ReadControl(code), std::optional<std::string>("**127.0.0.1*9a1*"));
    }

    // 4 × 4 pixels a module, centred, white around it.
    void drawsFourPixelsAModuleCentred() {
        MainWindowFixture fixture;
        QWidget* code = FindControl(fixture.dialog.LogPage(), IDC_CONNECTION_CODE);
        const QImage shot = code->grab().toImage();
        // "**127.0.0.1*8080*": 17 characters, version 1, 21 × 21 modules.
        const int side = 4 * 21;
        const int ox = (code->width() - side) / 2;
        const int oy = (code->height() - side) / 2;
        QCOMPARE(shot.pixelColor(0, 0), QColor(Qt::white));
        // The top-left finder: dark corner module, light ring, dark centre.
        QCOMPARE(shot.pixelColor(ox, oy), QColor(Qt::black));
        QCOMPARE(shot.pixelColor(ox + 3, oy + 3), QColor(Qt::black));
        QCOMPARE(shot.pixelColor(ox + 4, oy + 4), QColor(Qt::white));
        QCOMPARE(shot.pixelColor(ox + 13, oy + 13), QColor(Qt::black));
        QCOMPARE(shot.pixelColor(ox - 1, oy), QColor(Qt::white));
    }
};

QTEST_MAIN(ConnectionCodeViewTest)
#include "ConnectionCodeViewTest.moc"
