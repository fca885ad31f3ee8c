// Received blocks decoded with keyboard output on type, through the XTest
// injector, into a focused text field of this process.
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTest>

#include "KeyboardMapProbe.h"
#include "exchange/DecodeReceivedBlock.h"
#include "exchange/Encodings.h"
#include "platform/keyboard/x11/XTestKeyTypist.h"
#include "typing/TypingQueue.h"

namespace {

constexpr int kTypingTimeoutMs = 60000;

}  // namespace

class XTestKeyboardOutputTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void typesTheCharactersOfEachEncoding();
    void typesAScanThatArrivesAtOnce();
    void typesAThousandMixedCharactersWithNoneLost();
    void givesTheSpareKeycodesBackWhenQuiet();
    void typesOnTwoLevelsWithoutALevelThreeKey();
    void typesNothingWithoutAnXServer();

private:
    void Receive(EncodingIndex encoding, const QByteArray& block);
    void ExpectTyped(const QString& text);

    TypingQueue m_injector{std::make_unique<XTestKeyTypist>()};
    QPlainTextEdit m_field;
    std::vector<unsigned long> m_keyboardMap;
};

void XTestKeyboardOutputTest::initTestCase() {
    QVERIFY2(XTestKeyTypist().Open(), "no X server with the XTest extension");
    m_injector.SetEnabled(true);
    m_keyboardMap = ReadKeyboardMap();
    QVERIFY(!m_keyboardMap.empty());
    m_field.resize(600, 400);
    m_field.show();
    m_field.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&m_field));
    m_field.setFocus();
}

void XTestKeyboardOutputTest::init() {
    m_field.clear();
}

void XTestKeyboardOutputTest::Receive(EncodingIndex encoding, const QByteArray& block) {
    DecodeReceivedBlock(reinterpret_cast<const std::uint8_t*>(block.constData()),
                        std::size_t(block.size()), encoding, true, {m_injector, 65001});
}

// The field must come to hold exactly `text`, and nothing may follow.
void XTestKeyboardOutputTest::ExpectTyped(const QString& text) {
    QTRY_COMPARE_WITH_TIMEOUT(m_field.toPlainText(), text, kTypingTimeoutMs);
    QTest::qWait(300);
    QCOMPARE(m_field.toPlainText(), text);
}

void XTestKeyboardOutputTest::typesTheCharactersOfEachEncoding() {
    // CR is the Enter key, LF types nothing.
    Receive(ENCODING_ASCII, "AB\r\nCD");
    Receive(ENCODING_UTF8, "\xC3\xA9");
    Receive(ENCODING_GBK, "\xD6\xD0");
    Receive(ENCODING_SHIFT_JIS, "\xB1");
    // Outside the BMP: a surrogate pair, typed as two units.
    Receive(ENCODING_UTF8, "\xF0\x9F\x98\x80");
    // A CR in UTF-16 is the character U+000D, not the Enter key.
    Receive(ENCODING_UTF16_LE, QByteArray("x\0\r\0", 4));
    // A code page block is typed to its last byte.
    Receive(ENCODING_WESTERN, "y\xE9Z");
    ExpectTyped(QString::fromUtf8("AB\nCD\u00E9\u4E2D\uFF71\U0001F600xy\u00E9Z"));
}

void XTestKeyboardOutputTest::typesAScanThatArrivesAtOnce() {
    const QString scan = QString::fromUtf8(
        "SN4006381333931 订单号CN20240315-0087 数量12件 ｶﾀｶﾅ café 条码扫描测试K\r\n");
    QCOMPARE(scan.size(), 60);
    Receive(ENCODING_UTF8, scan.toUtf8());
    ExpectTyped(QString(scan).replace("\r\n", "\n"));
}

void XTestKeyboardOutputTest::typesAThousandMixedCharactersWithNoneLost() {
    // Runs of ASCII and of CJK from a set larger than the pool of keycodes, in
    // lines of 50 characters, each line a block of its own as a reader sends it.
    const QString ascii = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-/";
    quint32 seed = 4;
    auto next = [&seed](quint32 bound) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % bound;
    };
    QString typed;
    int count = 0;
    while (count < 1000) {
        QString line;
        while (line.size() < 50 && count < 1000) {
            const bool cjk = next(2) == 0;
            for (quint32 run = 1 + next(6); run > 0 && line.size() < 50 && count < 1000; --run) {
                line += cjk ? QChar(char16_t(0x4E00 + 7 * next(300)))
                            : ascii.at(int(next(quint32(ascii.size()))));
                ++count;
            }
        }
        Receive(ENCODING_UTF8, (line + "\r\n").toUtf8());
        typed += line + "\n";
    }

    QElapsedTimer clock;
    clock.start();
    ExpectTyped(typed);
    qInfo("1000 characters typed in %lld ms", clock.elapsed() - 300);
}

void XTestKeyboardOutputTest::givesTheSpareKeycodesBackWhenQuiet() {
    QTRY_VERIFY_WITH_TIMEOUT(ReadKeyboardMap() == m_keyboardMap, 10000);
    // Enough distinct characters that the last ones go to the spare
    // keycodes' third group, typed with it locked; no line end follows.
    QString text;
    for (char16_t c = 0x5800; c < 0x5800 + 200; ++c) {
        text += QChar(c);
    }
    Receive(ENCODING_UTF8, text.toUtf8());
    QTRY_VERIFY_WITH_TIMEOUT(ReadKeyboardMap() != m_keyboardMap, 10000);
    ExpectTyped(text);
    QCOMPARE(ReadLockedGroup(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(ReadKeyboardMap() == m_keyboardMap, 10000);
}

// A layout without an ISO_Level3_Shift key: the spare keycodes' third and
// fourth levels cannot be reached, and only the first two are used.
void XTestKeyboardOutputTest::typesOnTwoLevelsWithoutALevelThreeKey() {
    QTRY_VERIFY_WITH_TIMEOUT(ReadKeyboardMap() == m_keyboardMap, 10000);
    const std::vector<KeycodeSymbols> levelThree = LevelThreeKeys();
    QVERIFY(!levelThree.empty());
    for (const KeycodeSymbols& key : levelThree) {
        QVERIFY(WriteKeysyms({key.keycode, std::vector<unsigned long>(key.keysyms.size(), 0)}));
    }
    const std::vector<unsigned long> withoutLevelThree = ReadKeyboardMap();

    // More than one group's worth of two levels on every spare keycode.
    QString text;
    for (char16_t c = 0x5A00; c < 0x5A00 + 100; ++c) {
        text += QChar(c);
    }
    Receive(ENCODING_UTF8, (text + "\r").toUtf8());
    ExpectTyped(text + "\n");
    QTRY_VERIFY_WITH_TIMEOUT(ReadKeyboardMap() == withoutLevelThree, 10000);
    for (const KeycodeSymbols& key : levelThree) {
        QVERIFY(WriteKeysyms(key));
    }
}

// As a session without X11 (Wayland without XWayland) presents itself.
void XTestKeyboardOutputTest::typesNothingWithoutAnXServer() {
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    {
        XTestKeyTypist typist;
        QVERIFY(!typist.Open());
        TypingQueue injector(std::make_unique<XTestKeyTypist>());
        injector.SetEnabled(true);
        const QByteArray block = "abc\r";
        DecodeReceivedBlock(reinterpret_cast<const std::uint8_t*>(block.constData()),
                            std::size_t(block.size()), ENCODING_ASCII, true, {injector, 65001});
        // The queue's thread opens the typist, after this point.
        QTest::qWait(300);
        qputenv("DISPLAY", display);
    }
    QTest::qWait(300);
    QCOMPARE(m_field.toPlainText(), QString());
}

QTEST_MAIN(XTestKeyboardOutputTest)
#include "XTestKeyboardOutputTest.moc"
