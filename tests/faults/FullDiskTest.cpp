#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "exchange/pages/CReceDlg.h"
#include "tests/faults/FaultSupport.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ListeningFixture.h"

namespace {

// Whether this process holds a descriptor on the file at path.
bool HeldOpen(const QString& path) {
    const QString file = QFileInfo(path).canonicalFilePath();
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo& descriptor : descriptors.entryInfoList(QDir::AllEntries | QDir::System)) {
        if (descriptor.symLinkTarget() == file) {
            return true;
        }
    }
    return false;
}

// Writes to path until the file system takes no more.
void FillUp(const QString& path) {
    QFile filler(path);
    if (filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        const QByteArray page(4096, 'x');
        for (int i = 0; i < 1024 && filler.write(page) == page.size(); ++i) {
        }
    }
}

}  // namespace

// The save file lives on a file system that fills up: each block that cannot
// be saved is told, none is lost from the view, the file never keeps part of
// a block, nor stays open after one, and saving goes on once there is room
// again.
class FullDiskTest : public QObject {
    Q_OBJECT

private slots:
    void savingResumesWhenSpaceReturns() {
        QTemporaryDir disk;  // outlives the mount, so it can be removed
        QVERIFY(disk.isValid());
        PrivateMounts mounts;
        if (!mounts.Error().isEmpty()) {
            QSKIP(qPrintable(mounts.Error()));
        }
        QVERIFY(mounts.MountTmpfs(disk.path(), 64 * 1024));

        // Scans saved before, filling the file's last page all but two bytes.
        const QString path = disk.filePath(QStringLiteral("scans.txt"));
        const QByteArray before = Utf16Le(QString(2047, u'o'));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(before), before.size());
        }
        ListeningFixture fixture(0);
        Control<QLineEdit>(fixture.dialog.RecePage(), IDC_SAVE_PATH_EDIT)->setText(path);
        Control<QCheckBox>(fixture.dialog.RecePage(), IDC_SAVE_CHECK)->click();
        auto client = fixture.Connect();
        QVERIFY(client);
        FillUp(disk.filePath(QStringLiteral("filler")));
        const auto shown = [&] {
            return QString::fromStdU16String(fixture.dialog.RecePage()->m_receivedText.ToString());
        };

        QVERIFY(client->Send("scan 1\r\n"));
        QTRY_COMPARE(shown(), QStringLiteral("scan 1\r\n"));
        QCOMPARE(fixture.messages.messages, std::vector<std::string>{"Fail to Open the File!"});
        QCOMPARE(ReadFile(path), before);  // not the two bytes that fitted
        QVERIFY(!HeldOpen(path));

        QVERIFY(QFile::remove(disk.filePath(QStringLiteral("filler"))));
        QVERIFY(client->Send("scan 2\r\n"));
        QTRY_COMPARE(shown(), QStringLiteral("scan 1\r\nscan 2\r\n"));
        QCOMPARE(fixture.messages.messages.size(), size_t(1));
        QCOMPARE(ReadFile(path), before + Utf16Le(QStringLiteral("scan 2\r\n")));
        QVERIFY(!HeldOpen(path));
        fixture.VerifyClients({client.get()});
    }

    // The scan log on a file system that fills up: the part of a row that
    // fitted is cut off again, one message tells it, and the log turns off
    // (check mark and stored file gone) while the view goes on receiving.
    void scanLogTurnsOffWhenTheDiskIsFull() {
        QTemporaryDir disk;
        QVERIFY(disk.isValid());
        PrivateMounts mounts;
        if (!mounts.Error().isEmpty()) {
            QSKIP(qPrintable(mounts.Error()));
        }
        QVERIFY(mounts.MountTmpfs(disk.path(), 64 * 1024));

        // A log begun before, filling the file's first page all but six bytes.
        const QString path = disk.filePath(QStringLiteral("scans.csv"));
        QByteArray before = "\xEF\xBB\xBFtime,device,port,text\r\n";
        const QByteArray row = "2026-12-15T10:31:07.125+08:00,127.0.0.1,50321,";
        while (4090 - before.size() - (row.size() + 3) >= row.size() + 2) {
            before += row + "x\r\n";
        }
        before += row + QByteArray(4090 - before.size() - row.size() - 2, 'p') + "\r\n";
        QCOMPARE(before.size(), 4090);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(before), before.size());
        }
        ListeningFixture fixture(0);
        fixture.fileChooser.answers.push_back(path.toStdString());
        QAction* item = MenuItemAt(fixture.dialog.MenuBar(), {1, 5});
        item->trigger();
        QVERIFY(fixture.dialog.IsScanLogOn());
        auto client = fixture.Connect();
        QVERIFY(client);
        FillUp(disk.filePath(QStringLiteral("filler")));
        const auto shown = [&] {
            return QString::fromStdU16String(fixture.dialog.RecePage()->m_receivedText.ToString());
        };

        QVERIFY(client->Send("scan 1\r\n"));
        QTRY_COMPARE(shown(), QStringLiteral("scan 1\r\n"));
        QCOMPARE(fixture.messages.messages,
                 std::vector<std::string>{"Fail to Write the Scan Log!"});
        QVERIFY(!fixture.dialog.IsScanLogOn());
        QVERIFY(!item->isChecked());
        QCOMPARE(std::get<std::string>(fixture.store.values.at("ScanLog/path")), std::string());
        QCOMPARE(ReadFile(path), before);  // not the six bytes that fitted
        QVERIFY(!HeldOpen(path));

        QVERIFY(QFile::remove(disk.filePath(QStringLiteral("filler"))));
        QVERIFY(client->Send("scan 2\r\n"));
        QTRY_COMPARE(shown(), QStringLiteral("scan 1\r\nscan 2\r\n"));
        QCOMPARE(fixture.messages.messages.size(), size_t(1));
        QCOMPARE(ReadFile(path), before);
        fixture.VerifyClients({client.get()});
    }
};

QTEST_MAIN(FullDiskTest)
#include "FullDiskTest.moc"
