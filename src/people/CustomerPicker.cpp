/*
 * Backs the customer selection box. load() reads every customer of the sales database with its
 * address, ordered by last name and then ID. ok() refuses a confirmation that has no real choice.
 */
#include "CustomerPicker.h"

#include "common/AppContext.h"
#include "common/Prompter.h"
#include "common/VbText.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "trace/Procedure.h"

namespace vk::people {

namespace {
const QString kModule = QStringLiteral("frmCustSelect");
}

void CustomerPicker::load()
{
    // Traced under the window's module with the procedure name given.
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub Form_Activate"));
    m_choices.clear();
    proc.run([&] {
        Database db(dbfile::path(m_ctx.dbFolder, DbFile::Sales));
        QSqlQuery q = db.exec(QStringLiteral("SELECT [ID], [Last Name], [First Name], [Address], [City], [State], "
                                             "[Zip Code] FROM [Customers] ORDER BY [Last Name] ASC, [ID] ASC"));
        while (q.next()) {
            // A customer without a first name still shows by the last.
            const QString last = text::str(q.value(1));
            const QString first = text::str(q.value(2));
            // The display text joins the two names with ", ", so a customer "Smith" with no first
            // name shows as "Smith, ".
            m_choices.push_back({q.value(0).toLongLong(), last + QStringLiteral(", ") + first, text::str(q.value(3)),
                                 text::str(q.value(4)), text::str(q.value(5)), text::str(q.value(6))});
        }
    });
}

bool CustomerPicker::ok(long long chosenId, const QString& text)
{
    Procedure proc(m_ctx.trace(), kModule, QStringLiteral("Sub cmdAnswer_Click"),
                   [&] { return TraceArgs().add(u"Index", 0).text(); });
    // Both an ID of 0 and the box's literal text "NONE" count as no choice; either one shows the
    // notice and keeps the window open.
    if (chosenId == 0 || text == QLatin1String("NONE")) {
        m_ctx.prompter().message(QStringLiteral("You must select a customer or click the 'Cancel' button to abort!"),
                                 QStringLiteral("Notice"), MsgIcon::Information);
        return false;
    }
    return true;
}

} // namespace vk::people
