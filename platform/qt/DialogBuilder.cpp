#include "platform/qt/DialogBuilder.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "platform/qt/ListBox.h"
#include "resources/ResourceTypes.h"

namespace {

// What stands in here for a face that a template names.
struct StandIn {
    QString family;
    // The share of the template's size that texts are drawn at. The dialog
    // units keep the base units of the family at the template's own size.
    double textScale;
};

StandIn LocalFace(std::string_view windowsFace) {
    if (windowsFace == "MS Shell Dlg") {
        // The units stay those of Arial's metric twin at the template's size:
        // with them the pages fit the main window's page area as laid out.
        // Drawn at that size it overruns the narrow labels the templates were
        // laid out for with a narrower face ("Listen:" takes 32 px of its 30);
        // at 15/16 of it, every text of the templates fits its control.
        return {QStringLiteral("Liberation Sans"), 15.0 / 16.0};
    }
    if (windowsFace == "Verdana") {
        return {QStringLiteral("DejaVu Sans"), 1.0};  // shares Verdana's wide design
    }
    return {QString::fromUtf8(windowsFace.data(), qsizetype(windowsFace.size())), 1.0};
}

QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QWidget* MakeEdit(const ControlTemplate& control, QWidget* parent) {
    const bool readOnly = control.style & ES_READONLY;
    if (control.style & ES_MULTILINE) {
        auto* edit = new QPlainTextEdit(parent);
        edit->setReadOnly(readOnly);
        edit->setLineWrapMode((control.style & ES_AUTOHSCROLL) ? QPlainTextEdit::NoWrap
                                                               : QPlainTextEdit::WidgetWidth);
        edit->setVerticalScrollBarPolicy((control.style & WS_VSCROLL) ? Qt::ScrollBarAlwaysOn
                                                                      : Qt::ScrollBarAlwaysOff);
        edit->setTabChangesFocus(true);
        return edit;
    }
    auto* edit = new QLineEdit(parent);
    edit->setReadOnly(readOnly);
    const bool framed = control.style & (WS_BORDER | WS_EX_STATICEDGE);
    edit->setFrame(framed);
    if (!framed) {
        // A field without a frame writes from its top, level with the label
        // beside it, instead of sinking towards the window's edge below.
        edit->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    return edit;
}

QWidget* MakeControl(const ControlTemplate& control, QWidget* parent) {
    switch (control.kind) {
        case ControlKind::PushButton:
        case ControlKind::DefPushButton: {
            auto* button = new QPushButton(Text(control.text), parent);
            button->setDefault(control.kind == ControlKind::DefPushButton);
            return button;
        }
        case ControlKind::AutoRadioButton: {
            // Each radio button of these templates starts its own group: the
            // program checks and unchecks them itself.
            auto* radio = new QRadioButton(Text(control.text), parent);
            radio->setAutoExclusive(false);
            return radio;
        }
        case ControlKind::AutoCheckBox:
            return new QCheckBox(Text(control.text), parent);
        case ControlKind::GroupBox:
            return new QGroupBox(Text(control.text), parent);
        case ControlKind::Edit:
            return MakeEdit(control, parent);
        case ControlKind::ListBox:
            return new ListBox(parent, control.style & WS_VSCROLL);
        case ControlKind::ComboBox:
            return new QComboBox(parent);
        case ControlKind::Label: {
            auto* label = new QLabel(Text(control.text), parent);
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            return label;
        }
        case ControlKind::BlackFrame: {
            auto* frame = new QFrame(parent);
            frame->setFrameShape(QFrame::Box);
            frame->setLineWidth(1);
            QPalette palette = frame->palette();
            palette.setColor(QPalette::WindowText, Qt::black);
            frame->setPalette(palette);
            return frame;
        }
        case ControlKind::Bitmap:
        case ControlKind::Icon: {
            auto* picture = new QLabel(parent);
            picture->setScaledContents(true);
            picture->setPixmap(ResourcePixmap(control.imageId));
            return picture;
        }
    }
    return new QWidget(parent);
}

void ApplyStyle(const ControlTemplate& control, QWidget* widget) {
    if (control.id != IDC_STATIC) {
        widget->setObjectName(QString::number(control.id));
    }
    if (control.kind == ControlKind::ComboBox) {
        // The template's height is that of the dropped-down list; the closed
        // box keeps the height of one line.
        QRect rect = widget->geometry();
        rect.setHeight(widget->sizeHint().height());
        widget->setGeometry(rect);
    }
    if (widget->focusPolicy() != Qt::NoFocus && !(control.style & WS_TABSTOP)) {
        widget->setFocusPolicy(Qt::ClickFocus);
    }
    widget->setEnabled(!(control.style & WS_DISABLED));
    widget->setVisible(!(control.style & WS_HIDDEN));
}

}  // namespace

QFont DialogFont(const DialogTemplate& dialog) {
    const StandIn face = LocalFace(dialog.fontName);
    QFont font(face.family);
    font.setPointSizeF(dialog.fontPointSize * face.textScale);
    return font;
}

DialogBaseUnits DialogUnits(const DialogTemplate& dialog, const QPaintDevice* device) {
    QFont font(LocalFace(dialog.fontName).family);
    font.setPointSize(dialog.fontPointSize);
    return BaseUnitsOf(font, device);
}

DialogBaseUnits BaseUnitsOf(const QFont& font, const QPaintDevice* device) {
    // Measured at the DPI the controls draw their texts at.
    const QFontMetrics metrics = device ? QFontMetrics(font, device) : QFontMetrics(font);
    const int width = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(width / 26 + 1) / 2, metrics.height()};
}

QRect MapDialogRect(int x, int y, int cx, int cy, DialogBaseUnits units) {
    const int left = x * units.cx / 4;
    const int top = y * units.cy / 8;
    const int right = (x + cx) * units.cx / 4;
    const int bottom = (y + cy) * units.cy / 8;
    return QRect(left, top, right - left, bottom - top);
}

void BuildDialogControls(const DialogTemplate& dialog, QWidget* container,
                         const ControlMaker& makeControl) {
    container->setFont(DialogFont(dialog));
    const DialogBaseUnits units = DialogUnits(dialog, container);
    container->resize(MapDialogRect(0, 0, dialog.cx, dialog.cy, units).size());
    for (const ControlTemplate& control : dialog.controls) {
        QWidget* widget = makeControl ? makeControl(control, container) : nullptr;
        if (!widget) {
            widget = MakeControl(control, container);
        }
        widget->setGeometry(MapDialogRect(control.x, control.y, control.cx, control.cy, units));
        ApplyStyle(control, widget);
        if (control.kind == ControlKind::GroupBox) {
            widget->lower();  // a frame drawn behind the controls it surrounds
        }
    }
}

QWidget* FindControl(const QWidget* container, int id) {
    return container->findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

void SetControlText(const QWidget* container, int id, const QString& text) {
    QWidget* control = FindControl(container, id);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        if (edit->text() != text) {
            edit->setText(text);
        }
    } else if (auto* edit = qobject_cast<QPlainTextEdit*>(control)) {
        if (edit->toPlainText() != text) {
            edit->setPlainText(text);
        }
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
        group->setTitle(text);
    }
}

// The images are compiled into this static library, which the linker would
// otherwise leave out: register them before the first use.
static void InitImageResources() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(images);
        return true;
    }();
    (void)registered;
}

QPixmap ResourcePixmap(int imageId) {
    InitImageResources();
    switch (imageId) {
        case IDB_LOGO:
            return QPixmap(QStringLiteral(":/images/logo.png"));
        case IDI_APP_ICON:
            return AppIcon().pixmap(96, 96);
        default:
            return {};
    }
}

QIcon AppIcon() {
    InitImageResources();
    QIcon icon;
    for (int size : {16, 32, 48, 64, 96, 128, 256}) {
        icon.addFile(QStringLiteral(":/images/app-icon-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

QIcon TrayIconImage() {
    InitImageResources();
    QIcon drawn;
    for (int size : {16, 22, 24, 32, 48}) {
        drawn.addFile(QStringLiteral(":/images/tray-icon-%1.png").arg(size), QSize(size, size));
    }
    // By name, a tray that draws icons itself (over D-Bus) takes the
    // theme's; the pictures are the same.
    return QIcon::fromTheme(QStringLiteral("ulvex-tcp-server-tray"), drawn);
}
