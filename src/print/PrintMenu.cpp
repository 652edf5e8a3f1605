/*
 * Builds the Sales Editor's print menu from the templates found in the database folder, and runs
 * the checks behind the "&Print", "Print &Warranty" and "Orig Factory" buttons. PrintStart::run
 * first pastes the add-ons, sets the matrix from the plan code and stores the sale. Only then does
 * it apply the refusals, so a refused print still leaves the sale saved. When every check passes,
 * it builds the menu to decide what opens next. Each entry point opens a Procedure for the trace.
 * run and printWarranty turn an exception into a reported failure text. origFactory does its work
 * inside proc.run and returns printReport's error number.
 */
#include "PrintMenu.h"

#include "PrintReport.h"
#include "ReportOutput.h"

#include "common/AppContext.h"
#include "common/Currency.h"
#include "common/Prompter.h"
#include "common/VbText.h"
#include "data/Database.h"
#include "data/ProgramData.h"
#include "data/Schema.h"
#include "sales/SaleEditor.h"
#include "trace/Procedure.h"
#include "trace/TraceArgs.h"

#include <QFileInfo>

namespace vk::print {

namespace {

// The module name under which every Procedure in this file is traced.
const QString kModule = QStringLiteral("frmQuote_Edit1");

struct FormDef {
    const char* caption;
    const char* file;
    const char* formCaption;
    // True when this form, once visible, makes the menu pop up; the finance-company contracts are
    // false, so they alone leave popup off.
    bool popsUp;
};

// In menu order after "Print &Warranty".
const FormDef kForms[] = {
    {"Print &Finance Contract", "Fincont.rpt", "Finance Contract", true},
    {"Print &Inspection Form", "inspect.rpt", "Inspection Form", true},
    {"Print Coupon", "coupon.rpt", "Warranty Coupon", true},
    {"Print Available Plans", "Plans.rpt", "Available Warranty Plans", true},
    {"Print APFC Contract", "apfc.rpt", "APFC Contract", false},
    {"Print MEPCO Contract", "mepco.rpt", "MEPCO Contract", false},
    {"Print SPP Contract", "spp.rpt", "SPP Contract", false},
};

bool exists(const QString& folder, const QString& file)
{
    // A template counts as present when the path dbfile::path builds from the folder and file
    // exists.
    return QFileInfo::exists(dbfile::path(folder, file));
}

} // namespace

PrintMenu PrintMenu::build(const QString& dbFolder, bool warrantiesShowing)
{
    PrintMenu menu;
    // "Print &Warranty" has no template and is always visible, so it never depends on the folder.
    menu.items.push_back({QStringLiteral("Print &Warranty"), QString(), QString(), true});
    for (const FormDef& f : kForms) {
        PrintMenuItem item{QLatin1String(f.caption), QLatin1String(f.file), QLatin1String(f.formCaption), false};
        // For example, with Plans.rpt present but warrantiesShowing false, the plans item stays
        // hidden and therefore cannot set popup.
        item.visible = exists(dbFolder, item.file) && (!isPlansFile(item.file) || warrantiesShowing);
        // Only a visible form with popsUp sets popup; a folder holding only apfc.rpt and mepco.rpt
        // gives popup false.
        if (item.visible && f.popsUp)
            menu.popup = true;
        menu.items.push_back(item);
    }
    return menu;
}

QString PrintStart::buyerState(AppContext& ctx, long long buyerId)
{
    Database db(dbfile::path(ctx.dbFolder, DbFile::Sales));
    return text::str(db.scalar(QStringLiteral("SELECT [State] FROM [Customers] WHERE [ID] = ?"), {buyerId}));
}

PrintStart::Next PrintStart::run(AppContext& ctx, sales::SaleEditor& editor, PrintMenu* menu, QString* failure)
{
    Procedure proc(ctx.trace(), kModule, QStringLiteral("Sub cmdPrint_Click"));
    QString why;
    Next next = Next::Stop;
    // Records the message as the stop reason before showing it, so the caller's failure text
    // matches the box the user saw.
    const auto refuse = [&](const QString& text, const QString& title, MsgIcon icon) {
        why = text;
        ctx.prompter().message(text, title, icon, MsgButtons::Ok);
    };
    try {
        editor.pasteOpts();
        editor.setMatrix(editor.text(QStringLiteral("Warranty PlanCode")));
        // The sale is stored before the expiry and model checks, so those refusals still leave it
        // saved.
        const auto saved = editor.dbSave();
        // Failed and Deleted stop here with Next::Stop and no box from this file; any other result
        // goes on to the checks.
        if (saved == sales::SaleEditor::SaveResult::Failed || saved == sales::SaleEditor::SaveResult::Deleted) {
            // The editor's own message has said why.
            why = QStringLiteral("Sale %1 could not be stored, so nothing was printed.").arg(editor.id());
        } else if (editor.checkExpired()) {
            refuse(QStringLiteral("The selected warranty does not provide any extended coverage because of the age of "
                                  "the vehicle!"),
                   QStringLiteral("NOTICE"), MsgIcon::Warning);
        } else if (const QString model = editor.modelText().trimmed();
                   model.isEmpty() || model.compare(QLatin1String("OTHER"), Qt::CaseInsensitive) == 0) {
            // A model that is blank after trimming, or "OTHER" in any letter case, counts as
            // missing; next becomes FocusModel so the caller can move to the model box.
            refuse(QStringLiteral("Please enter the model name for this vehicle!"), QStringLiteral("Model Required"),
                   MsgIcon::Information);
            next = Next::FocusModel;
        } else {
            PrintMenu m = PrintMenu::build(ctx.dbFolder, editor.warrantiesShowing());
            // Menu when any pop-up form is visible; otherwise the warranty print follows directly.
            next = m.popup ? Next::Menu : Next::Warranty;
            if (menu)
                *menu = std::move(m);
        }
    } catch (const std::exception& ex) {
        // Any exception resets next to Stop, even if a branch had already set it, and the reported
        // text becomes the failure reason.
        why = reportPrintFailure(ctx, proc, printError(ex));
        next = Next::Stop;
    }
    // The failure text is "" when nothing stopped the print.
    if (failure)
        *failure = why;
    return next;
}

long PrintStart::origFactory(AppContext& ctx, sales::SaleEditor& editor, const QString& pdfOut)
{
    Procedure proc(ctx.trace(), kModule, QStringLiteral("Sub cmdCoverage_Click"));
    long error = 0;
    proc.run([&] {
        editor.pasteOpts();
        const auto saved = editor.dbSave();
        // Returning from the lambda leaves error at 0, so a failed store reads as "no error" to
        // the caller.
        if (saved == sales::SaleEditor::SaveResult::Failed || saved == sales::SaleEditor::SaveResult::Deleted)
            return;
        // GroupID is parsed with text::val and truncated to a whole number before it is used as
        // the group.
        const long long group = static_cast<long long>(text::val(editor.text(QStringLiteral("GroupID"))));
        ProgramData(ctx).updatePriceCol(editor.addOnsSell(editor.id(), group),
                                        Currency::fromVariant(editor.value(QStringLiteral("Warranty Sell"))),
                                        editor.text(QStringLiteral("Warranty PlanCode")), group);
        ReportRequest r;
        r.fileName = dbfile::path(ctx.dbFolder, QStringLiteral("warranty.rpx"));
        r.menuCaption = QStringLiteral("Original Factory Warranty");
        // The sheet of this sale's vehicle.
        r.selection = QStringLiteral("{Deal.ID} = ") + QString::number(editor.id());
        // "0" is not "1", so printReport treats this as a preview rather than a printer job.
        r.destination = QStringLiteral("0");
        error = printReport(ctx, r, pdfOut);
    });
    return error;
}

bool PrintStart::printWarranty(AppContext& ctx, sales::SaleEditor& editor, QString* failure)
{
    Procedure proc(ctx.trace(), kModule, QStringLiteral("Sub mnuPrintWarranty_Click"));
    QString why;
    bool allowed = false;
    try {
        // A buyer with no Customers record and a buyer with an empty State both yield "" and are
        // refused.
        if (buyerState(ctx, editor.personId(sales::PeopleIndex::Buyer)).isEmpty()) {
            why = QStringLiteral("Before printing a contract you must have a customer with a valid State associated "
                                 "with the sale record!");
            ctx.prompter().message(why, QStringLiteral("Notice"), MsgIcon::Warning, MsgButtons::Ok);
        } else {
            // The add-ons are stored only after the state check passes.
            editor.saveAddons();
            allowed = true;
        }
    } catch (const std::exception& ex) {
        why = reportPrintFailure(ctx, proc, printError(ex));
    }
    if (failure)
        *failure = why;
    return allowed;
}

} // namespace vk::print
