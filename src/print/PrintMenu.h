#pragma once

#include <QString>
#include <vector>

namespace vk {
class AppContext;
namespace sales {
class SaleEditor;
}
} // namespace vk

namespace vk::print {

// One item of the Sales Editor's print menu (mnuPrint).
struct PrintMenuItem {
    QString caption;      // "Print &Finance Contract"
    QString file;         // the template in the database folder; empty for "Print &Warranty"
    QString formCaption;  // the "Print Form" window's caption
    bool visible = false;
};

// The print menu: "Print &Warranty" first, then the dealer forms, each visible when
// its template is in the folder ("Print Available Plans" only while the editor shows
// its Warranties tab). The menu pops up for the finance contract, inspection form,
// coupon or (on the Warranties tab) the plans; the finance-company contracts alone
// do not make it appear.
struct PrintMenu {
    std::vector<PrintMenuItem> items;
    bool popup = false;

    static PrintMenu build(const QString& dbFolder, bool warrantiesShowing);
    static bool isPlansFile(const QString& file) { return file.endsWith(QLatin1String("Plans.rpt")); }
};

// The Sales Editor's "&Print" before any window opens: the add-ons into the sale,
// the state matrix, the sale stored; then the refusals for a plan without coverage
// for the vehicle's age and for a missing model.
class PrintStart {
public:
    enum class Next { Stop, FocusModel, Menu, Warranty };

    // Runs the steps and tells what follows (messages through the prompter). A
    // failure is reported and shown (the "Error # " box when the handler shows
    // nothing); failure, when given, gets the reason of a stop (a refusal's message
    // or the error's description).
    static Next run(AppContext& ctx, sales::SaleEditor& editor, PrintMenu* menu = nullptr, QString* failure = nullptr);
    // "Print &Warranty": refused without a buyer's state; otherwise the add-ons are
    // stored and the contract print window may open. failure as for run.
    static bool printWarranty(AppContext& ctx, sales::SaleEditor& editor, QString* failure = nullptr);
    // "Orig Factory": the add-ons into the sale, the sale stored, its add-on total,
    // price, plan and group kept for reporting (UpdatePriceCol); then warranty.rpx of
    // the sale in the preview, "Original Factory Warranty". Returns the error number.
    static long origFactory(AppContext& ctx, sales::SaleEditor& editor, const QString& pdfOut = QString());
    // BuyerState: the State of the Customers record, "" when there is none.
    static QString buyerState(AppContext& ctx, long long buyerId);
};

} // namespace vk::print
