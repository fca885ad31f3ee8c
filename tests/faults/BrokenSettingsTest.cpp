/*
 * Opens the main window on a settings file damaged in one of several ways and checks that it still
 * works. The data function supplies rows of damage, file bytes, expected settings and whether the
 * file must stay as it was. For each row the test function builds the damage in a temporary
 * folder, opens the window on it, then listens and receives one scan. The ending depends on the
 * row: an untouched file must read the same as before, and any other must give a second window the
 * same settings.
 */
#include <unistd.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include "exchange/pages/CReceDlg.h"
#include "platform/qt/IniSettingsStore.h"
#include "tests/faults/FaultSupport.h"
#include "tests/support/ListeningFixture.h"

namespace {

enum class Damage { Content, ReadOnlyMode, ReadOnlyMount, Folder, FolderIsAFile };

// The main window as the program builds it, over its real settings file and
// the tests' doubles for everything else.
struct IniWindow {
    explicit IniWindow(const QString& path) : store(path) {
        dialog.OnInitDialog();
        dialog.show();
    }

    // The order of these members matters: the doubles take the store and the dialog takes the
    // doubles' services, so each must be built after the one it takes and destroyed before it.
    IniSettingsStore store;
    ServiceDoubles doubles{store};
    CUlvexServerDlg dialog{doubles.services};
};

// Language, then the check marks of the startup, encoding and keyboard-output
// submenus of Settings: the settings as the user sees them.
QString SettingsShown(CUlvexServerDlg& dialog) {
    QStringList shown{QString::number(dialog.Language())};
    for (int submenu : {0, 2, 3}) {
        QString marks;
        for (QAction* item : MenuItemAt(dialog.MenuBar(), {1, submenu})->menu()->actions()) {
            // One digit per entry in menu order, so app_Encoding=5 shows as 00000100, with the
            // mark at index 5 of eight.
            marks += item->isChecked() ? u'1' : u'0';
        }
        shown << marks;
    }
    return shown.join(u'|');
}

const QString kDefaults = QStringLiteral("0|1000|10000000|10");

QByteArray Garbage() {
    QByteArray bytes;
    std::uint32_t state = 12345;
    for (int i = 0; i < 65536; ++i) {
        // The fixed seed gives the same bytes on every run, beginning with 0xD3. The unsigned
        // arithmetic wraps modulo 2^32, and the top byte is used because the low bits of such a
        // generator repeat after short periods.
        state = state * 1103515245u + 12345u;
        bytes.append(char(state >> 24));
    }
    return bytes;
}

// A path that cannot be opened yields a marker instead of a failure. For the two rows where a
// folder or file is in the way, "untouched" therefore means that the path still cannot be opened.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

}  // namespace

Q_DECLARE_METATYPE(Damage)

// A settings file damaged in every way a file can be: the program starts,
// shows no message, takes what is whole and defaults for the rest, and
// serves devices as ever.
class BrokenSettingsTest : public QObject {
    Q_OBJECT

private slots:
    void startsQuietlyOnWhatIsLeft_data() {
        QTest::addColumn<Damage>("damage");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("untouched");
        const QByteArray stored = "[General]\napp_Language=1\napp_Encoding=5\napp_Startup=8\n";
        QTest::newRow("garbage") << Damage::Content << Garbage() << kDefaults << false;
        QTest::newRow("empty") << Damage::Content << QByteArray() << kDefaults << false;
        // Language and encoding precede the cut and must survive; the startup entry has lost part
        // of its name, so its default is expected.
        QTest::newRow("cut inside a name")
            << Damage::Content << QByteArray("[General]\napp_Language=1\napp_Encoding=5\napp_Sta")
            << "1|1000|00000100|10" << false;
        QTest::newRow("cut inside a value")
            << Damage::Content << QByteArray("[General]\napp_Encoding=5\napp_Language=")
            << "0|1000|00000100|10" << false;
        QTest::newRow("cut inside a character")
            << Damage::Content << QByteArray("[General]\napp_Language=1\n; \xE4\xB8")
            << "1|1000|10000000|10" << false;
        // The stored file is readable and holds language 1 and encoding 5, yet this row and the
        // next expect plain defaults: a file that cannot be written is not to be used for reading
        // either.
        QTest::newRow("read-only by its mode")
            << Damage::ReadOnlyMode << stored << kDefaults << true;
        QTest::newRow("on a read-only mount")
            << Damage::ReadOnlyMount << stored << kDefaults << true;
        QTest::newRow("a folder in its place")
            << Damage::Folder << QByteArray() << kDefaults << true;
        QTest::newRow("its folder is a file")
            << Damage::FolderIsAFile << QByteArray() << kDefaults << true;
    }

    void startsQuietlyOnWhatIsLeft() {
        QFETCH(Damage, damage);
        QFETCH(QByteArray, content);
        QFETCH(QString, shown);
        QFETCH(bool, untouched);
        QTemporaryDir config;
        const QString folder = config.filePath(QStringLiteral("Orvane"));
        const QString path = folder + QStringLiteral("/Ulvex TCP Server V1.5.conf");
        if (damage == Damage::FolderIsAFile) {
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (damage == Damage::Folder) {
            QVERIFY(QDir().mkpath(path));
        } else {
            // The file object closes at the end of this block, which flushes the content to disk
            // before anything below reads it.
            QVERIFY(QDir().mkpath(folder));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(content), content.size());
        }

        std::optional<PrivateMounts> mounts;
        if (damage == Damage::ReadOnlyMode) {
            if (::geteuid() == 0) {
                QSKIP("root writes to a file whatever its mode; the read-only mount covers root");
            }
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup));
        } else if (damage == Damage::ReadOnlyMount) {
            mounts.emplace();
            if (!mounts->Error().isEmpty()) {
                QSKIP(qPrintable(mounts->Error()));
            }
            QVERIFY(mounts->BindReadOnly(path));
        }
        // Taken after the damage is done and before the window exists, so the later comparison
        // covers startup, listening and receiving.
        const QByteArray before = ReadAll(path);

        IniWindow window(path);
        QCOMPARE(SettingsShown(window.dialog), shown);

        // Port 0 lets the system pick a free port; the client below reads the number actually
        // chosen back from the same edit box.
        Control<QLineEdit>(window.dialog.LogPage(), IDC_PORT_EDIT)->setText(QStringLiteral("0"));
        window.dialog.ToggleListening();
        QVERIFY(window.dialog.IsListening());
        LoopbackClient client(
            Control<QLineEdit>(window.dialog.LogPage(), IDC_PORT_EDIT)->text().toUShort());
        QVERIFY(client.Send("scan\r\n"));
        QTRY_COMPARE(window.dialog.RecePage()->m_receivedText.ToString(), u"scan\r\n");
        QVERIFY(window.doubles.messages.messages.empty());

        if (untouched) {
            QCOMPARE(ReadAll(path), before);
        } else {
            // Repaired: the next start finds the same settings, whole.
            IniWindow next(path);
            QCOMPARE(SettingsShown(next.dialog), shown);
            const std::unique_ptr<SettingsKey> key = next.store.OpenKey();
            QVERIFY(key);
            // All four values must be present, including those the damaged file lacked, so the
            // defaults must have been written out too.
            for (const char* name :
                 {"app_Language", "app_Encoding", "app_Startup", "app_Keyboard_Output"}) {
                std::uint32_t value = 0;
                QCOMPARE(key->QueryValue(name, value), SettingsKey::QueryResult::Ok);
            }
        }
    }
};

QTEST_MAIN(BrokenSettingsTest)
#include "BrokenSettingsTest.moc"
