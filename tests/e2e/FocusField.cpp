// A window of the tester's own that takes the keyboard focus and keeps on
// disk whatever is typed into it, so that a script outside every process
// under test can see which keystrokes arrived.
//
// Usage: ulvex-e2e-focus-field <output file> <x> <y> <width> <height>
#include <QApplication>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QTextStream>
#include <QTimer>

namespace {

// Replaced whole, so that a reader never sees half a write.
void Store(const QString& path, const QString& text) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return;
    }
    file.write(text.toUtf8());
    file.commit();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() != 6) {
        QTextStream(stderr) << "usage: " << args.value(0)
                            << " <output file> <x> <y> <width> <height>\n";
        return 2;
    }
    const QString output = args[1];

    QPlainTextEdit field;
    field.setWindowTitle("ulvex e2e focus field");
    field.setGeometry(args[2].toInt(), args[3].toInt(), args[4].toInt(), args[5].toInt());
    // Stored a moment after a change rather than at every key: a save is
    // synced to disk, and a thousand of them would hold up typing into the
    // field for seconds.
    QTimer store;
    store.setSingleShot(true);
    store.setInterval(20);
    QObject::connect(&store, &QTimer::timeout, [&] { Store(output, field.toPlainText()); });
    QObject::connect(&field, &QPlainTextEdit::textChanged, [&] {
        if (!store.isActive()) {
            store.start();
        }
    });
    Store(output, {});

    field.show();
    field.activateWindow();
    field.setFocus();
    return application.exec();
}
