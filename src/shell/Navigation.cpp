/*
 * Builds the three groups of the navigation bar and decides what a click on one of its items does.
 * buildMenu chooses the items from four inputs: the "Internet Connection" setting, whether web.txt
 * exists in the program folder, the icon flags of the program data and the organization type.
 * click matches an item key and returns an Action for the main window to carry out. It does
 * compaction, repair and the web visit itself. Each entry point opens a Procedure on the context's
 * trace, and click does its work inside proc.run, then clears the busy state before returning.
 */
#include "Navigation.h"

#include "common/AppContext.h"
#include "common/Prompter.h"
#include "data/Database.h"
#include "data/DbMaintenance.h"
#include "data/ProgramData.h"
#include "data/Schema.h"
#include "sales/SaleStatus.h"
#include "server/SoapClient.h"
#include "settings/SettingsStore.h"
#include "trace/Procedure.h"

#include <QFileInfo>

namespace vk {

namespace {
// Trace module name for buildMenu and click; goToWebSite traces under "modVK" instead.
const QString kModule = QStringLiteral("mdiVK");
}

QString Navigation::orgType()
{
    return salestatus::orgType(m_ctx);
}

QVector<NavGroup> Navigation::buildMenu()
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub BuildMenu"));
    ProgramData program(m_ctx);
    // A value of exactly 2 swaps Host Communications for Process Sales, which uses the Final
    // picture. Any other value keeps Host Communications.
    const bool noInternet = m_ctx.settings().readInt(QStringLiteral("Settings"), QStringLiteral("Internet Connection")) == 2;
    // Only whether web.txt exists matters here. The address that click opens comes from
    // m_ctx.webLink.
    const bool web = QFileInfo::exists(m_ctx.programFolder + QStringLiteral("/web.txt"));
    const bool lender = orgType() == QLatin1String("Lender");

    NavGroup main{QStringLiteral("Main"), {}};
    // The key is what click compares against, the caption is the shown text and the picture names
    // the image. The Utilities item keyed "Data" means compaction to click; it is unrelated to the
    // group captioned "Data".
    auto add = [](NavGroup& g, const char* key, const char* caption, const char* picture) {
        g.items.push_back({QLatin1String(key), QLatin1String(caption), QLatin1String(picture)});
    };
    add(main, "Home", "Home", "Home");
    add(main, "Warranties", "Warranty Sales", "Warranties");
    add(main, "Dashboard", "Dashboard", "Dashboard");
    // "Icon1" is the [Icons] column that ControlPanel::save writes from flags[1] ("HIDE CREDIT
    // BUREAU ICON"). Likewise, "Icon0" below comes from flags[0].
    if (!program.hideIcon(QStringLiteral("Icon1")))
        add(main, "Credit", "Credit Bureaus", "Credit");
    if (noInternet)
        add(main, "Transmit", "Process Sales", "Final");
    else
        add(main, "Transmit", "Host Communications", "Host");
    add(main, "Reports", "Reports", "Reports");
    if (!program.hideIcon(QStringLiteral("Icon0")))
        add(main, "ZNAD", "Serious Automotive Software", "ZNAD");
    if (web)
        add(main, "WEB", "Check Us Out On The WEB", "Web");
    add(main, "Support", "Open Support Ticket", "Support");
    add(main, "Updates", "Check Internet For Update", "Updates");
    add(main, "Exit", "Exit", "Exit");

    NavGroup data{QStringLiteral("Data"), {}};
    add(data, "Organization", "Organization", "Company");
    add(data, "Reps", "Representatives", "Reps");
    add(data, "Customers", "Customers", "Customers");
    add(data, "Dealers", "Dealers", "Dealers");
    // The comparison with "Lender" is exact and case-sensitive, so any other organization type
    // shows Lienholders.
    if (!lender)
        add(data, "Lienholders", "Lienholders", "Lienholders");

    NavGroup utilities{QStringLiteral("Utilities"), {}};
    add(utilities, "Defaults", "Default Settings", "Setup");
    add(utilities, "Data", "Compact Databases", "Data");
    add(utilities, "Repair", "Repair Databases", "Repair");
    add(utilities, "Backup", "Backup / Restore", "Backup");
    // Group order is Main, Data, Utilities, and each group keeps the order its items were added
    // in.
    return {main, data, utilities};
}

namespace {
// Returns empty unless the "Sound" setting reads exactly 1 and the named file exists under the
// program folder. An empty result tells the caller to play nothing.
QString soundFile(const AppContext& ctx, const char* name)
{
    if (ctx.settings().readInt(QStringLiteral("Settings"), QStringLiteral("Sound")) != 1)
        return {};
    const QString path = dbfile::path(ctx.programFolder, QLatin1String(name));
    return QFileInfo::exists(path) ? path : QString();
}
} // namespace

QString Navigation::itemSound() const
{
    return soundFile(m_ctx, "3dbink.wav");
}

QString Navigation::groupSound() const
{
    return soundFile(m_ctx, "ALBSlide.wav");
}

void Navigation::goToWebSite(const QString& webSite)
{
    Procedure proc(m_ctx.trace(), QStringLiteral("modVK"), QStringLiteral("Sub GoToWebSite"),
                   [&] { return TraceArgs().add(u"WebSite", webSite).text(); });
    Prompter& ui = m_ctx.prompter();
    // The access question comes before the empty-address check, so the user can be asked even when
    // nothing is opened afterwards.
    if (!server::askInternetAccess(m_ctx))
        return;
    if (webSite.isEmpty())
        return;
    // A missing openUrl handler is treated like a failed open and shows the same warning.
    if (!m_ctx.openUrl || !m_ctx.openUrl(webSite))
        ui.message(QStringLiteral("Unable to access the Internet, please check your connection properties and retry!"),
                   QStringLiteral("Internet connection error"), MsgIcon::Warning, MsgButtons::Ok);
}

Navigation::Action Navigation::click(const QString& key)
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub SSListBar1_ListItemClick"),
                   [&] { return TraceArgs().add(u"ItemClicked", key).text(); });
    Prompter& ui = m_ctx.prompter();
    // While m_ctx.busy is set, every key is refused with a beep and a notice. Nothing is closed
    // and None is returned.
    if (m_ctx.busy) {
        ui.beep();
        ui.message(QStringLiteral("Transmission to the host is still in progress!  You must wait until the operation is "
                                  "finished before leaving this screen!"),
                   QStringLiteral("Notice"), MsgIcon::Warning, MsgButtons::Ok);
        return Action::None;
    }
    // A key with no branch below, such as Warranties or Reports, keeps OpenWindow, so the main
    // window opens the window for that key.
    Action action = Action::OpenWindow;
    proc.run([&] {
        ui.setBusy(true);
        // A closeVisibleForms handler that returns false, because a child window stayed open, ends
        // the click with None. With no handler, closing is skipped.
        if (m_ctx.closeVisibleForms && !m_ctx.closeVisibleForms()) {
            action = Action::None;
            return;
        }
        if (key == QLatin1String("Home")) {
            action = Action::ShowBackground;
        } else if (key == QLatin1String("WEB")) {
            // The busy state is cleared first so the access question and any warning can be
            // answered.
            ui.setBusy(false);
            goToWebSite(QStringLiteral("http://") + m_ctx.webLink);
            action = Action::ShowBackground;
        } else if (key == QLatin1String("Exit")) {
            action = Action::CloseMainWindow;
        } else if (key == QLatin1String("Data")) {
            DbMaintenance m(m_ctx);
            // Compaction is given file names with their extension, while repair below is given
            // base names. Each file gets its own progress window.
            for (const char* f : {"VKP.MDB", "vkpmisc.mdb", "stmatrix.mdb"}) {
                const auto progress = m_ctx.startProgress(QStringLiteral("Compact Databases"),
                                                          QStringLiteral("Compacting ") + QLatin1String(f), false);
                m.setProgressSink(*progress);
                m.compactDb(QLatin1String(f));
                // The sink is reset before the progress object goes out of scope at the end of the
                // iteration, so DbMaintenance is never left pointing at a destroyed sink.
                m.setProgressSink(noProgress());
            }
            action = Action::ShowBackground;
        } else if (key == QLatin1String("Repair")) {
            DbMaintenance m(m_ctx);
            for (const char* f : {"VKP", "VKPMISC", "STMATRIX"}) {
                const auto progress = m_ctx.startProgress(QStringLiteral("Repair Databases"),
                                                          QStringLiteral("Repairing ") + QLatin1String(f) +
                                                              QStringLiteral(" ..."),
                                                          false);
                m.setProgressSink(*progress);
                m.fixDb(QLatin1String(f));
                m.setProgressSink(noProgress());
            }
            action = Action::ShowBackground;
        }
    });
    // Cleared again after run for every path through the lambda, including the early return on a
    // refused close.
    ui.setBusy(false);
    return action;
}

} // namespace vk
