#include <QTest>

#include "platform/linux/LocaleAnsiCodePage.h"

// The provider reads the environment's locale as the C library resolves it:
// LC_ALL, then LC_CTYPE, then LANG.
class LocaleAnsiCodePageTest : public QObject {
    Q_OBJECT

private slots:
    void readsTheCharacterSetOfTheEnvironmentsLocale_data() {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<uint>("codePage");
        QTest::newRow("UTF-8") << QByteArray("C.UTF-8") << 65001u;
        QTest::newRow("plain C") << QByteArray("C") << 1252u;
        // A locale that is not installed leaves the C library in C.
        QTest::newRow("missing") << QByteArray("zz_ZZ.GBK") << 1252u;
    }

    void readsTheCharacterSetOfTheEnvironmentsLocale() {
        QFETCH(QByteArray, locale);
        QFETCH(uint, codePage);
        const QByteArray saved = qgetenv("LC_ALL");
        qputenv("LC_ALL", locale);
        const LocaleAnsiCodePageProvider provider;
        saved.isNull() ? qunsetenv("LC_ALL") : qputenv("LC_ALL", saved);
        QCOMPARE(provider.AnsiCodePage(), codePage);
    }
};

QTEST_GUILESS_MAIN(LocaleAnsiCodePageTest)
#include "LocaleAnsiCodePageTest.moc"
