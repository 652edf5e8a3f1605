/*
 * Tests PrintMenu::build, which lists the print items for the report templates found in the
 * database folder. Also tests PrintStart, which checks a stored sale before "&Print" goes on to
 * the warranty, the menu or a field that needs input. PrintMenuTest puts only empty template files
 * in a bare folder. PrintStartTest builds the database files and one sale, changes single Deal
 * columns with set, and loads a fresh SaleEditor on that sale for each run. The prompter's
 * recorded messages show which refusal was given.
 */
#include "print/PrintMenu.h"
#include "support/TestEnv.h"

#include "common/ScriptedPrompter.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "sales/SaleEditor.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace vk;
using namespace vk::print;

namespace {

// Collects the captions of the visible items in menu order, which the cases compare exactly.
QStringList visibleCaptions(const PrintMenu& m)
{
    QStringList out;
    for (const PrintMenuItem& i : m.items)
        if (i.visible)
            out << i.caption;
    return out;
}

struct PrintMenuTest : ::testing::Test {
    test::TestEnv env;
    // Only the folder is needed; the menu looks at template files, not at databases.
    void SetUp() override { QDir().mkpath(env.dbFolder()); }
    void touch(const QString& name)
    {
        // Opening for writing creates an empty file, which is enough for the menu to see the
        // template.
        QFile f(QDir(env.dbFolder()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
};

TEST_F(PrintMenuTest, ItemsFollowTheTemplatesPresent)
{
    const QString warranty = QStringLiteral("Print &Warranty");
    struct Case {
        QStringList files;
        bool warrantiesTab;
        QStringList visible;
        bool popup;
    };
    // Files are named in other letter cases than the items' own file names, and the test expects
    // them to be found anyway. The warranty item is always visible. popup is set by the dealer
    // forms and by the plans on the Warranties tab, but not by the finance-company contracts.
    const Case cases[] = {
        {{}, true, {warranty}, false},
        {{QStringLiteral("FINCONT.RPT")}, false, {warranty, QStringLiteral("Print &Finance Contract")}, true},
        {{QStringLiteral("inspect.rpt")}, false, {warranty, QStringLiteral("Print &Inspection Form")}, true},
        {{QStringLiteral("coupon.rpt")}, false, {warranty, QStringLiteral("Print Coupon")}, true},
        // The plans only on the Warranties tab.
        {{QStringLiteral("plans.rpt")}, false, {warranty}, false},
        {{QStringLiteral("plans.rpt")}, true, {warranty, QStringLiteral("Print Available Plans")}, true},
        // The finance-company contracts show but do not make the menu appear.
        {{QStringLiteral("apfc.rpt"), QStringLiteral("mepco.rpt"), QStringLiteral("spp.rpt")},
         true,
         {warranty, QStringLiteral("Print APFC Contract"), QStringLiteral("Print MEPCO Contract"),
          QStringLiteral("Print SPP Contract")},
         false},
        {{QStringLiteral("spp.rpt"), QStringLiteral("coupon.rpt")},
         false,
         {warranty, QStringLiteral("Print Coupon"), QStringLiteral("Print SPP Contract")},
         true},
    };
    for (const Case& c : cases) {
        QDir dir(env.dbFolder());
        // Empties the folder so each case sees only its own files.
        for (const QString& f : dir.entryList(QDir::Files))
            dir.remove(f);
        for (const QString& f : c.files)
            touch(f);
        const PrintMenu m = PrintMenu::build(env.dbFolder(), c.warrantiesTab);
        EXPECT_EQ(visibleCaptions(m), c.visible) << c.files.join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(m.popup, c.popup) << c.files.join(QLatin1Char(',')).toStdString();
    }
    // Every item names its form's file and caption.
    const PrintMenu m = PrintMenu::build(env.dbFolder(), true);
    // build lists all eight items, hidden ones included, so the items keep fixed indexes: 1 is the
    // finance contract and 4 the plans.
    ASSERT_EQ(m.items.size(), 8u);
    EXPECT_EQ(m.items[1].file, QStringLiteral("Fincont.rpt"));
    EXPECT_EQ(m.items[1].formCaption, QStringLiteral("Finance Contract"));
    EXPECT_EQ(m.items[4].file, QStringLiteral("Plans.rpt"));
    EXPECT_EQ(m.items[4].formCaption, QStringLiteral("Available Warranty Plans"));
}

// "&Print" on a stored sale: the refusals, then the menu or the contract.
struct PrintStartTest : ::testing::Test {
    test::TestEnv env;
    long long sale = 0;

    void SetUp() override
    {
        createDatabaseFiles(env.dbFolder());
        Database db(dbfile::path(env.dbFolder(), DbFile::Sales));
        db.exec(QStringLiteral("INSERT INTO [Customers] ([ID], [Last Name], [State]) VALUES (1, 'O''BRIEN', 'OH'), "
                               "(2, 'NOSTATE', '')"));
        db.exec(QStringLiteral("INSERT INTO [Deal] ([Buyer ID], [Car_Model], [Warranty Start], [Warranty Expiration]) "
                               "VALUES (1, 'CIVIC', '2026-12-01', '2028-12-01')"));
        sale = db.lastInsertId();
    }
    void set(const char* field, const QVariant& v)
    {
        Database db(dbfile::path(env.dbFolder(), DbFile::Sales));
        // No WHERE clause: the fixture holds a single Deal row, and this changes it.
        db.exec(QStringLiteral("UPDATE [Deal] SET [%1] = ?").arg(QLatin1String(field)), {v});
    }
    std::unique_ptr<sales::SaleEditor> editor()
    {
        auto e = std::make_unique<sales::SaleEditor>(*env.ctx);
        // Decoding on load is turned off; the editor is then loaded and set to the fixture's sale,
        // which must succeed.
        e->setDecodeOnLoad(false);
        e->load();
        EXPECT_TRUE(e->setDBs(sale));
        return e;
    }
};

TEST_F(PrintStartTest, RefusalsThenMenuOrContract)
{
    struct Case {
        const char* model;
        const char* expiration;
        PrintStart::Next next;
        const char* text;
        const char* title;
        MsgIcon icon;
    };
    // An expiration before the 2026-12-01 warranty start stops with a notice; a model of "other"
    // is refused just like an empty one and sends focus back to the model box.
    const Case cases[] = {
        {"CIVIC", "2028-12-01", PrintStart::Next::Warranty, nullptr, nullptr, MsgIcon::None},
        {"CIVIC", "2026-11-30", PrintStart::Next::Stop,
         "The selected warranty does not provide any extended coverage because of the age of the vehicle!", "NOTICE",
         MsgIcon::Warning},
        {"other", "2028-12-01", PrintStart::Next::FocusModel, "Please enter the model name for this vehicle!",
         "Model Required", MsgIcon::Information},
        {"", "2028-12-01", PrintStart::Next::FocusModel, "Please enter the model name for this vehicle!",
         "Model Required", MsgIcon::Information},
    };
    // Each case rewrites both columns and builds a new editor, so no case sees another case's
    // values.
    for (const Case& c : cases) {
        set("Car_Model", QLatin1String(c.model));
        set("Warranty Expiration", QLatin1String(c.expiration));
        auto e = editor();
        env.prompter.clear();
        EXPECT_EQ(PrintStart::run(*env.ctx, *e), c.next) << c.model << " " << c.expiration;
        const auto msgs = env.prompter.records(ScriptedPrompter::Kind::Message);
        // Cases with no text expect no message at all.
        if (!c.text) {
            EXPECT_TRUE(msgs.empty());
            continue;
        }
        ASSERT_EQ(msgs.size(), 1u) << c.model;
        EXPECT_EQ(msgs[0].text, QLatin1String(c.text));
        EXPECT_EQ(msgs[0].title, QLatin1String(c.title));
        EXPECT_EQ(msgs[0].icon, c.icon);
    }

    // A dealer form's template makes the menu pop up.
    set("Car_Model", QStringLiteral("CIVIC"));
    // A coupon template is a dealer form, so the menu pops up and run returns Menu instead of
    // going on to the warranty.
    QFile(QDir(env.dbFolder()).filePath(QStringLiteral("coupon.rpt"))).open(QIODevice::WriteOnly);
    auto e = editor();
    PrintMenu menu;
    EXPECT_EQ(PrintStart::run(*env.ctx, *e, &menu), PrintStart::Next::Menu);
    EXPECT_TRUE(menu.popup);
}

TEST_F(PrintStartTest, TheContractNeedsTheBuyersState)
{
    auto e = editor();
    // Buyer 1 has a state, so the contract prints without a message.
    EXPECT_TRUE(PrintStart::printWarranty(*env.ctx, *e));
    EXPECT_TRUE(env.prompter.messages().isEmpty());

    for (int buyer : {2, 9}) {  // a blank state, and no such customer
        set("Buyer ID", buyer);
        // A new editor for each buyer, so it loads the changed Buyer ID.
        auto f = editor();
        env.prompter.clear();
        EXPECT_FALSE(PrintStart::printWarranty(*env.ctx, *f)) << buyer;
        const auto msgs = env.prompter.records(ScriptedPrompter::Kind::Message);
        ASSERT_EQ(msgs.size(), 1u);
        EXPECT_EQ(msgs[0].text, QStringLiteral("Before printing a contract you must have a customer with a valid State "
                                               "associated with the sale record!"));
        EXPECT_EQ(msgs[0].title, QStringLiteral("Notice"));
        EXPECT_EQ(msgs[0].icon, MsgIcon::Warning);
    }
}

} // namespace
