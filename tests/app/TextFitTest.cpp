#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <QTextLayout>

#include <optional>

#include "app/CAboutDlg.h"
#include "exchange/pages/CReceDlg.h"
#include "resources/ResourceIds.h"
#include "settings/pages/CDefaultSettingDlg.h"
#include "tests/support/ListeningFixture.h"
#include "tests/support/MainWindowFixture.h"

// Every text of every dialog and page must show whole, in each language and
// listening state, at the font DPI this run was started with (QT_FONT_DPI):
// its advance in the control's font, with the fallback fonts that draw its
// Chinese, must fit the room the control leaves for text, after a check
// box's or radio button's indicator, inside a button's frame or beside a
// group box's frame.

namespace {

struct Room {
    double left;   // where the text starts, from the control's left edge
    double width;  // how wide it may be
};

QStyleOptionButton ButtonOption(const QAbstractButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    return option;
}

// The room a control's style gives its text; null for a control without text.
std::optional<std::pair<QString, Room>> TextRoom(const QWidget* control) {
    const QStyle* style = control->style();
    if (const auto* label = qobject_cast<const QLabel*>(control)) {
        if (label->text().isEmpty()) {
            return std::nullopt;
        }
        const QRect room = label->contentsRect();
        return std::pair{label->text(), Room{double(room.left()), double(room.width())}};
    }
    if (const auto* group = qobject_cast<const QGroupBox*>(control)) {
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.textAlignment = group->alignment();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        option.lineWidth = 1;
        const QRect label =
            style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
        // The label rect is made as wide as the text: what bounds it is the
        // frame's right edge.
        return std::pair{group->title(),
                         Room{double(label.left()), double(group->width() - label.left())}};
    }
    const auto* button = qobject_cast<const QAbstractButton*>(control);
    if (!button || button->text().isEmpty()) {
        return std::nullopt;
    }
    const QStyleOptionButton option = ButtonOption(button);
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox*>(button)) {
        contents = QStyle::SE_CheckBoxContents;
    } else if (qobject_cast<const QRadioButton*>(button)) {
        contents = QStyle::SE_RadioButtonContents;
    }
    const QRect room = style->subElementRect(contents, &option, button);
    return std::pair{button->text(), Room{double(room.left()), double(room.width())}};
}

// The text's advance as drawn, Chinese included: a text layout takes the
// same fallback fonts as the control's painting.
double Advance(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e6);
    layout.endLayout();
    return line.naturalTextWidth();
}

// Checks every control of one container; a failure names each text cut off.
void CheckTexts(const QWidget* container, const QString& where) {
    QStringList cut;
    for (const QWidget* control : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const auto text = TextRoom(control);
        if (!text) {
            continue;
        }
        const auto& [shown, room] = *text;
        const double advance = Advance(shown, control->font());
        if (advance > room.width || room.left + advance > control->width()) {
            cut << QStringLiteral("%1 control %2 \"%3\": %4 px wide, room %5 px")
                       .arg(where, control->objectName(), shown)
                       .arg(advance, 0, 'f', 1)
                       .arg(room.width, 0, 'f', 1);
        }
    }
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
}

void CheckMainWindow(CUlvexServerDlg& dialog, const QString& where) {
    CheckTexts(dialog.ClientArea(), where + QStringLiteral(" main window"));
    CheckTexts(dialog.LogPage(), where + QStringLiteral(" server page"));
    CheckTexts(dialog.RecePage(), where + QStringLiteral(" received-data page"));
    CheckTexts(dialog.SendPage(), where + QStringLiteral(" send page"));
}

// The first and last rows of the picture, in its device pixels, where a
// control that draws on the window's background shows text: rows with a pixel
// that stands out from the control's own background. {-1, -1} for none.
std::pair<int, int> InkRows(const QImage& picture, const QRect& control) {
    const QRgb background = picture.pixel(control.right(), control.top());
    std::pair<int, int> rows{-1, -1};
    for (int y = control.top(); y <= control.bottom(); ++y) {
        for (int x = control.left(); x <= control.right(); ++x) {
            if (qAbs(qGray(picture.pixel(x, y)) - qGray(background)) > 96) {
                rows = {rows.first < 0 ? y : rows.first, y};
                break;
            }
        }
    }
    return rows;
}

QRect DeviceRect(const QWidget* control, double ratio, const QImage& picture) {
    return QRectF(QPointF(control->pos()) * ratio, QSizeF(control->size()) * ratio)
        .toAlignedRect()
        .intersected(picture.rect());
}

}  // namespace

class TextFitTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // The DPI this run is meant to test must be the one fonts are drawn at.
        const QScreen* screen = QGuiApplication::primaryScreen();
        const double dpi = screen->logicalDotsPerInchY() * screen->devicePixelRatio();
        const QByteArray asked = qgetenv("QT_FONT_DPI");
        if (!asked.isEmpty()) {
            QCOMPARE(qRound(dpi), asked.toInt());
        }
        qInfo("font DPI %.0f", dpi);
    }

    void textsFit_data() {
        QTest::addColumn<std::uint32_t>("language");
        QTest::newRow("English") << std::uint32_t(0);
        QTest::newRow("Chinese") << std::uint32_t(1);
        // Any other value keeps the templates' own texts.
        QTest::newRow("template texts") << std::uint32_t(2);
    }

    void textsFit() {
        QFETCH(std::uint32_t, language);
        {
            MainWindowFixture idle(language);
            CheckMainWindow(idle.dialog, QStringLiteral("idle"));
            CAboutDlg about(&idle.dialog);
            CheckTexts(&about, QStringLiteral("about box"));
            CDefaultSettingDlg defaults(language, &idle.dialog);
            CheckTexts(&defaults, QStringLiteral("restore-defaults dialog"));
        }
        ListeningFixture listening(language);
        CheckMainWindow(listening.dialog, QStringLiteral("listening"));
    }

    // The status field and its caption share their place in the template,
    // on the window's bottom edge: the field's text, in either language and
    // state, must stand level with the caption's and keep a line's descent
    // clear of the edge.
    void statusTextClearsTheBottomEdge_data() {
        QTest::addColumn<std::uint32_t>("language");
        QTest::newRow("English") << std::uint32_t(0);
        QTest::newRow("Chinese") << std::uint32_t(1);
    }

    void statusTextClearsTheBottomEdge() {
        QFETCH(std::uint32_t, language);
        for (const bool listening : {false, true}) {
            MainWindowFixture fixture(language);
            if (listening) {
                Control<QLineEdit>(fixture.dialog.LogPage(), IDC_PORT_EDIT)->setText("0");
                fixture.dialog.ToggleListening();
            }
            QWidget* area = fixture.dialog.ClientArea();
            const auto* status = Control<QLineEdit>(area, IDC_STATUS_EDIT);
            const QWidget* caption = FindControl(area, IDC_STATUS_LABEL);
            const QPixmap pixmap = area->grab();
            const double ratio = pixmap.devicePixelRatio();
            const QImage picture = pixmap.toImage();
            const auto [textTop, textBottom] = InkRows(picture, DeviceRect(status, ratio, picture));
            const auto [captionTop, captionBottom] =
                InkRows(picture, DeviceRect(caption, ratio, picture));
            QVERIFY2(textTop >= 0 && captionTop >= 0, qPrintable(status->text()));
            const double sinks = (textTop - captionTop) / ratio;
            const double clear = (picture.height() - 1 - textBottom) / ratio;
            const double descent = QFontMetricsF(status->font()).descent();
            QVERIFY2(qAbs(sinks) <= 1.0 && clear >= descent,
                     qPrintable(QStringLiteral("\"%1\" starts %2 px below its caption and ends "
                                               "%3 px above the bottom edge")
                                    .arg(status->text())
                                    .arg(sinks, 0, 'f', 1)
                                    .arg(clear, 0, 'f', 1)));
        }
    }
};

QTEST_MAIN(TextFitTest)
#include "TextFitTest.moc"
