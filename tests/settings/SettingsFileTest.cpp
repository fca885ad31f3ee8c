/*
 * Checks loading and saving of the settings against real files in temporary folders, down to the
 * exact text of the file. Loading also repairs: a value that is missing or unreadable gets its
 * default and is written back, while usable values and foreign lines keep their text and place.
 * IniSettingsStore handles the file, and MainWindowSettings must have loaded from it before it can
 * write, because loading obtains the key that later writes go through. When the store cannot be
 * opened, the defaults apply and writes do nothing.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/qt/IniSettingsStore.h"
#include "settings/MainWindowSettings.h"

namespace {

// Gives an empty string both for an empty file and for one that cannot be opened.
std::string ReadFileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// Makes the inherited values readable from the tests; the using lines only change access and add
// no state.
struct LoadedSettings : MainWindowSettings {
    using MainWindowSettings::m_encoding;
    using MainWindowSettings::m_keyboardOutput;
    using MainWindowSettings::m_language;
    using MainWindowSettings::m_startup;
    bool HasKey() const { return m_settingsKey != nullptr; }
};

// One file before loading, the values it must give and the file it must leave behind.
struct LoadCase {
    const char* name;
    const char* fileBefore;               // null: no file; "<dir>": a folder in its place
    std::array<std::uint32_t, 4> loaded;  // language, encoding, startup, keyboard output
    const char* fileAfter;                // null: no file
};

// GoogleTest finds this by argument type, so it must stay in the namespace of LoadCase. Without it
// a failing case would be printed as raw bytes.
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

// The defaults are language 0, encoding 0, startup 1 and keyboard output 0. Missing keys are added
// at the end of [General], in front of the blank line before the next section, and a key of the
// same name in another section does not count. 4294967296 is one more than 32 bits hold and
// becomes 0, whereas " 8" is read as 8 and its line is left alone. In the garbage case the new
// header goes above the stray lines, which then belong to [General].
const LoadCase kLoadCases[] = {
    {"first start",
     nullptr,
     {0, 0, 1, 0},
     "[General]\napp_Language=0\napp_Encoding=0\napp_Startup=1\napp_Keyboard_Output=0\n"},
    {"all four stored",
     "[General]\napp_Language=1\napp_Encoding=5\napp_Startup=12\napp_Keyboard_Output=1\n",
     {1, 5, 12, 1},
     "[General]\napp_Language=1\napp_Encoding=5\napp_Startup=12\napp_Keyboard_Output=1\n"},
    {"one value deleted",
     "[General]\napp_Language=1\napp_Encoding=3\napp_Startup=12\n",
     {1, 3, 12, 0},
     "[General]\napp_Language=1\napp_Encoding=3\napp_Startup=12\napp_Keyboard_Output=0\n"},
    {"a value stored as text",
     "[General]\napp_Language=1\napp_Encoding=@String(utf8)\napp_Startup=4\n"
     "app_Keyboard_Output=1\n",
     {1, 0, 4, 1},
     "[General]\napp_Language=1\napp_Encoding=0\napp_Startup=4\napp_Keyboard_Output=1\n"},
    {"numbers that are not plain 32-bit decimals",
     "[General]\napp_Language=-1\napp_Encoding=4294967296\napp_Startup= 8\n"
     "app_Keyboard_Output=0x1\n",
     {0, 0, 8, 0},
     "[General]\napp_Language=0\napp_Encoding=0\napp_Startup= 8\napp_Keyboard_Output=0\n"},
    {"language 7 kept and not rewritten",
     "[General]\napp_Keyboard_Output=0\napp_Startup=1\napp_Encoding=9\napp_Language=7\n",
     {7, 9, 1, 0},
     "[General]\napp_Keyboard_Output=0\napp_Startup=1\napp_Encoding=9\napp_Language=7\n"},
    {"lines of others kept",
     "; a comment\n[General]\nwindow=1\napp_Language=1\n\n[Other]\napp_Encoding=3\n",
     {1, 0, 1, 0},
     "; a comment\n[General]\nwindow=1\napp_Language=1\napp_Encoding=0\napp_Startup=1\n"
     "app_Keyboard_Output=0\n\n[Other]\napp_Encoding=3\n"},
    {"garbage",
     "\x01\x02garbage\nno equals sign\n",
     {0, 0, 1, 0},
     "[General]\n\x01\x02garbage\nno equals sign\napp_Language=0\napp_Encoding=0\napp_Startup=1\n"
     "app_Keyboard_Output=0\n"},
    {"store that cannot be opened or created", "<dir>", {0, 0, 1, 0}, "<dir>"},
};

class SettingsFileTest : public testing::TestWithParam<LoadCase> {
protected:
    // The variable has to be set before DefaultFilePath is called, since the path is derived from
    // it; this keeps the test out of the user's own configuration folder.
    void SetUp() override {
        ASSERT_TRUE(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        m_path = IniSettingsStore::DefaultFilePath();
    }

    // Returns void because the ASSERT macros can only be used in such functions. The content ends
    // at its first zero byte, so a case cannot contain one.
    void WriteFile(const char* content) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(m_path).absolutePath()));
        // A folder in the file's place makes opening and creating the file fail, even for a user
        // with full rights.
        if (std::string_view(content) == "<dir>") {
            ASSERT_TRUE(QDir().mkpath(m_path));
            return;
        }
        QFile file(m_path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    std::string ReadFile() const {
        // Mirrors WriteFile, so that a folder still in place compares equal to the marker in the
        // case.
        if (QFileInfo(m_path).isDir()) {
            return "<dir>";
        }
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }

    QTemporaryDir m_config;
    QString m_path;
};

TEST_P(SettingsFileTest, Loads) {
    const LoadCase& c = GetParam();
    if (c.fileBefore) {
        WriteFile(c.fileBefore);
    }

    IniSettingsStore store(m_path);
    LoadedSettings settings;
    settings.LoadSettings(store);

    EXPECT_EQ((std::array{settings.m_language, settings.m_encoding, settings.m_startup,
                          settings.m_keyboardOutput}),
              c.loaded);
    // Compared while the store is still alive, so loading must have put its repairs into the file
    // and not left them for the destructor.
    EXPECT_EQ(ReadFile(), c.fileAfter);
}

// Test names may hold only letters, digits and underscores, so other characters become
// underscores: "first start" turns into first_start. The results must also differ from one
// another, which new case names have to respect.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsFileTest, testing::ValuesIn(kLoadCases),
                         [](const testing::TestParamInfo<LoadCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p) {
                                 // isalnum is undefined for negative values, which a plain char
                                 // can have; hence the cast.
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

// Every change is in the file at once, and the file stays whole.
TEST(SettingsFileWrite, WritesThroughAtOnce) {
    QTemporaryDir config;
    const QString path = config.path() + "/Orvane/Ulvex TCP Server V1.5.conf";
    IniSettingsStore store(path);
    LoadedSettings settings;
    settings.LoadSettings(store);

    settings.WriteSetting(kAppEncoding, 7);
    // 0 differs from the default 1, so reading it back proves that it was stored and not replaced
    // by the default.
    settings.WriteSetting(kAppStartup, 0);

    // A second object reads through the same store while the first still exists, so the values
    // must have been written without any closing step.
    LoadedSettings reloaded;
    reloaded.LoadSettings(store);
    EXPECT_EQ(reloaded.m_encoding, 7u);
    EXPECT_EQ(reloaded.m_startup, 0u);
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files).size(), 1)
        << "no temporary file left behind";
}

// A text value lives in a section of its own and reads back as it was
// written, whatever it holds; the [General] values and lines of others stay.
TEST(SettingsFileWrite, TextValueInItsOwnSection) {
    QTemporaryDir config;
    const QString path = config.path() + "/Orvane/Ulvex TCP Server V1.5.conf";
    IniSettingsStore store(path);
    LoadedSettings settings;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    {
        // Closed at the end of this block, so the text has reached the disk before the settings
        // are loaded.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("; mine\n[General]\napp_Language=1\n\n[Other]\npath=keep\n");
    }
    settings.LoadSettings(store);
    // A text that was not stored reads as empty, the same as one stored empty.
    EXPECT_EQ(settings.ReadTextSetting(kScanLogGroup, kScanLogPath), "");

    // Holds what could break a line of the file: quotes, a backslash, a line break, characters
    // outside ASCII, the comment and key signs, and a space at the end that trimming would lose.
    const std::string tricky = "/tmp/a \"b\"\\c\n扫描 ;=, ";
    settings.WriteTextSetting(kScanLogGroup, kScanLogPath, tricky);
    settings.WriteSetting(kAppEncoding, 3);
    // Loading added the three missing keys below app_Language, encoding first with 0; the later
    // write changed that line to 3 in place. The new section goes to the end, and its value is
    // quoted with the line break as \n, so it stays on one line.
    EXPECT_EQ(ReadFileText(path),
              "; mine\n[General]\napp_Language=1\napp_Encoding=3\napp_Startup=1\n"
              "app_Keyboard_Output=0\n\n[Other]\npath=keep\n\n[ScanLog]\n"
              "path=\"/tmp/a \\\"b\\\"\\\\c\\n扫描 ;=, \"\n");

    LoadedSettings reloaded;
    reloaded.LoadSettings(store);
    EXPECT_EQ(reloaded.ReadTextSetting(kScanLogGroup, kScanLogPath), tricky);
    EXPECT_EQ(reloaded.m_encoding, 3u);
    reloaded.WriteTextSetting(kScanLogGroup, kScanLogPath, "");
    EXPECT_EQ(reloaded.ReadTextSetting(kScanLogGroup, kScanLogPath), "");
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files).size(), 1)
        << "no temporary file left behind";
}

// As a person may type a text value: unquoted.
TEST(SettingsFileWrite, UnquotedTextValue) {
    QTemporaryDir config;
    const QString path = config.path() + "/settings.conf";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Spaces around the equals sign and at the end of the line are not part of an unquoted
        // value.
        file.write("[General]\napp_Language=0\n[ScanLog]\npath = /home/u/scans.csv \n");
    }
    IniSettingsStore store(path);
    LoadedSettings settings;
    settings.LoadSettings(store);
    EXPECT_EQ(settings.ReadTextSetting(kScanLogGroup, kScanLogPath), "/home/u/scans.csv");
}

// Without a key nothing is written, and nothing fails loudly.
TEST(SettingsFileWrite, NoKeyMeansNoPersistence) {
    QTemporaryDir config;
    const QString path = config.path() + "/Orvane/Ulvex TCP Server V1.5.conf";
    // A folder with the file's name keeps the store from opening, so loading gets no key.
    ASSERT_TRUE(QDir().mkpath(path));
    IniSettingsStore store(path);
    LoadedSettings settings;
    settings.LoadSettings(store);
    EXPECT_FALSE(settings.HasKey());
    settings.WriteSetting(kAppLanguage, 1);
    // The write is dropped silently and must not replace the folder with a file.
    EXPECT_TRUE(QFileInfo(path).isDir());
}

}  // namespace
