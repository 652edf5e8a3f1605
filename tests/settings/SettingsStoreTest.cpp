/*
 * Checks the INI-backed SettingsStore: a fresh store answers every entry of the key table with its
 * default, saved values survive a reopen with their text unchanged, the typed readers convert the
 * stored text, and defaultPath picks a per-application file under the XDG configuration folder.
 * Each test uses its own temporary folder, so no store sees another's file.
 */
#include "settings/SettingKeys.h"
#include "settings/SettingsStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vk;

namespace {
// The section most of these keys live in.
const QString S = QStringLiteral("Settings");
}

TEST(SettingsStore, AFreshStoreReadsEveryDefaultOfTheKeyTable)
{
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("velkora.ini")), QStringLiteral("/opt/velkora"));
    // Key names ending in '*' are patterns; the test reads them with "3" put in place of the star.
    for (const settings::KeyDefault& k : settings::keyTable()) {
        QString key = QLatin1String(k.key);
        if (key.endsWith(QLatin1Char('*')))
            key = key.chopped(1) + QStringLiteral("3");
        // A default equal to the ProgramFolder placeholder reads back as the folder given to the
        // constructor.
        QString expected = QLatin1String(k.defaultValue) == QLatin1String(settings::ProgramFolder)
                               ? QStringLiteral("/opt/velkora")
                               : QString::fromLatin1(k.defaultValue);
        // Server addresses: the service host in front of the path.
        if (expected.startsWith(QLatin1String(settings::ServicePath)))
            expected = QStringLiteral("http://service.quillfern.com") + expected.mid(1);
        // The streamed section and key name which entry failed.
        EXPECT_EQ(store.read(QLatin1String(k.section), key), expected) << k.section << "/" << k.key;
    }
    // The values the main window and the error trace start from.
    EXPECT_EQ(store.readInt(S, QStringLiteral("Width")), 8550);
    EXPECT_EQ(store.readInt(S, QStringLiteral("Height")), 7425);
    EXPECT_EQ(store.readInt(S, QStringLiteral("BarWidth")), 1500);
    EXPECT_EQ(store.readInt(S, QStringLiteral("BarAlign")), 3);
    EXPECT_EQ(store.readInt(S, QStringLiteral("Error Tracking")), 1);
    EXPECT_EQ(store.readInt(S, QStringLiteral("Show Cost")), -1);
    EXPECT_EQ(store.read(QStringLiteral("Options"), QStringLiteral("SVR Sale")),
              QStringLiteral("http://service.quillfern.com/SVRAddWS.asp"));
    EXPECT_EQ(store.read(QStringLiteral("Sales"), QStringLiteral("Sorting")), QStringLiteral(" Order By [ID] Asc"));
    EXPECT_FALSE(store.readBool(S, QStringLiteral("Dlr Agreement")));
    // Reading writes nothing.
    EXPECT_FALSE(QFile::exists(store.path()));
    // A key the table does not list reads as the caller's default, or empty.
    EXPECT_EQ(store.read(S, QStringLiteral("Sort Deals"), QStringLiteral("x")), QStringLiteral("x"));
    // With no caller default, an unknown key reads as an empty string.
    EXPECT_EQ(store.read(S, QStringLiteral("Sort Deals")), QString());
}

TEST(SettingsStore, SavedValuesRoundTripThroughTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("velkora.ini"));
    // Each value holds characters an INI writer could mangle: backslashes, commas, '=' and
    // brackets, quotes, non-ASCII letters, an empty string and leading and trailing blanks.
    const QStringList values = {QStringLiteral("C:\\Dealer\\Data"), QStringLiteral("a, b, c"),
                                QStringLiteral("key=value; [x]"), QStringLiteral("O'BRIEN \"JR\""),
                                QStringLiteral("Ünïcödé §"), QStringLiteral(""), QStringLiteral("  padded  ")};
    {
        // The first store goes out of scope before the second one opens, so the second reads only
        // what reached the file.
        SettingsStore store(path, dir.path());
        for (int i = 0; i < values.size(); ++i)
            ASSERT_TRUE(store.save(S, QStringLiteral("Value %1").arg(i), values[i]));
        ASSERT_TRUE(store.save(QStringLiteral("Customers"), QStringLiteral("LastRecord"), 42));
    }
    SettingsStore again(path, dir.path());
    for (int i = 0; i < values.size(); ++i)
        EXPECT_EQ(again.read(S, QStringLiteral("Value %1").arg(i), QStringLiteral("missing")), values[i]);
    EXPECT_EQ(again.readInt(QStringLiteral("Customers"), QStringLiteral("LastRecord")), 42);
    // A saved empty text is not a missing key.
    EXPECT_TRUE(again.contains(S, QStringLiteral("Value 5")));
    EXPECT_FALSE(again.contains(S, QStringLiteral("Value 99")));
}

TEST(SettingsStore, NumbersAndBooleansFollowTheStoredText)
{
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("velkora.ini")), dir.path());
    store.save(S, QStringLiteral("Width"), QStringLiteral("wide"));
    store.save(S, QStringLiteral("Height"), QStringLiteral("7000 twips"));
    store.save(S, QStringLiteral("Dlr Agreement"), QStringLiteral("True"));
    store.save(S, QStringLiteral("Show Cost"), QStringLiteral("0"));
    store.save(S, QStringLiteral("Sound"), QStringLiteral("-1"));
    // Text with no leading digits reads as 0.
    EXPECT_EQ(store.readInt(S, QStringLiteral("Width")), 0);
    // Only the leading number is taken, so "7000 twips" reads as 7000.
    EXPECT_EQ(store.readInt(S, QStringLiteral("Height")), 7000);
    // "True" and "-1" both read as true, and "0" as false.
    EXPECT_TRUE(store.readBool(S, QStringLiteral("Dlr Agreement")));
    EXPECT_FALSE(store.readBool(S, QStringLiteral("Show Cost")));
    EXPECT_TRUE(store.readBool(S, QStringLiteral("Sound")));
}

TEST(SettingsStore, EachApplicationNameHasItsOwnStore)
{
    qputenv("XDG_CONFIG_HOME", QByteArray("/tmp/vk-config"));
    // The folder is the capitalised application name under XDG_CONFIG_HOME, and the file is the
    // lowercase name with .ini.
    EXPECT_EQ(SettingsStore::defaultPath(QStringLiteral("velkora")), QStringLiteral("/tmp/vk-config/Velkora/velkora.ini"));
    EXPECT_NE(SettingsStore::defaultPath(QStringLiteral("velkora")), SettingsStore::defaultPath(QStringLiteral("copy")));
    // Unsetting the variable keeps it from leaking into later tests in the same process.
    qunsetenv("XDG_CONFIG_HOME");
}
