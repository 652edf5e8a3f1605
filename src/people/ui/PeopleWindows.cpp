#include "PeopleWindows.h"

#include "CustomerPickerDialog.h"
#include "PeopleListWindow.h"
#include "PersonEditorWindow.h"
#include "RepresentativesWindow.h"
#include "common/AppContext.h"
#include "credit/ui/CreditRequestWindow.h"
#include "print/ui/CreditPrintWindow.h"
#include "shell/ui/MainWindow.h"

#include <QMdiSubWindow>
#include <QPointer>

namespace vk::people {

namespace {

void openList(MainWindow& main, AppContext& ctx, PersonKind kind)
{
    auto* list = new PeopleListWindow(ctx, kind);
    QMdiSubWindow* sub = main.openChild(list);
    // A list and its editor never show together: the editor takes the list's place.
    list->openEditor = [&main, &ctx, kind, sub](long long id, const QString& caption) {
        auto* editor = new PersonEditorWindow(ctx, kind, id, caption);
        sub->close();
        main.openChild(editor);
    };
}

void openCredit(MainWindow& main, AppContext& ctx)
{
    // The dealer agreement must have been printed once (frmPDF1).
    if (!print::DealerAgreementWindow::ensure(ctx, &main)) {
        main.showBackground();
        return;
    }
    // "&Print" of the request window with credit.rep: the credit inquiry report window.
    credit::setCreditInquiryWindow([&main](AppContext& c) {
        print::CreditPrintWindow window(c, &main);
        window.exec();
    });
    CustomerPickerDialog picker(ctx, &main);
    if (picker.exec() != QDialog::Accepted) {
        main.showBackground();
        return;
    }
    // GoTo_Bureau: the picker and the background give way to the request window.
    auto* window = new credit::CreditRequestWindow(ctx);
    window->setApplicant(picker.chosenId());
    QMdiSubWindow* sub = main.openChild(window);
    QPointer<QMdiSubWindow> guard(sub);
    window->closeToBackground = [&main, guard] {
        if (guard)
            guard->close();
        main.showBackground();
    };
}

} // namespace

bool openNavigationItem(MainWindow& main, AppContext& ctx, const QString& key)
{
    if (key == QLatin1String("Customers"))
        openList(main, ctx, PersonKind::Customer);
    else if (key == QLatin1String("Dealers"))
        openList(main, ctx, PersonKind::Dealer);
    else if (key == QLatin1String("Lienholders"))
        openList(main, ctx, PersonKind::Lienholder);
    else if (key == QLatin1String("Reps"))
        main.openChild(new RepresentativesWindow(ctx));
    else if (key == QLatin1String("Organization"))
        main.openChild(new PersonEditorWindow(ctx, PersonKind::Organization, 0));
    else if (key == QLatin1String("Credit"))
        openCredit(main, ctx);
    else
        return false;
    return true;
}

} // namespace vk::people
