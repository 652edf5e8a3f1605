/*
 * Builds the full editor window for one person kind: a header, and a frame holding the caption and
 * a PersonForm bound to the window's own PersonEditor, with a "&Done" button only for customers.
 * The constructor loads the requested record, or starts a new one when the id is not positive or
 * the load fails. The organization kind looks up its single record itself and, if the table cannot
 * be read, disables the frame and marks the window unreadable. Closing writes the record through
 * the editor, except when unreadable, and the organization kind then also stores its State value
 * in the settings.
 */
#include "PersonEditorWindow.h"

#include "PeopleListWindow.h"
#include "PersonForm.h"
#include "common/AppContext.h"
#include "common/Prompter.h"
#include "common/VbText.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "settings/SettingsStore.h"
#include "trace/ErrorTrace.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vk::people {

namespace {

struct EditorNames {
    const char* module;
    const char* caption;
    const char* header;
};

// Maps each kind to its module name, window caption and header text; Representative, and any value
// outside the switch, falls back to the representatives' names.
EditorNames namesOf(PersonKind kind)
{
    switch (kind) {
    case PersonKind::Customer: return {"frmE_Cust", "Customers", " Customer Editor"};
    case PersonKind::Dealer: return {"frmE_Dlr", "Dealer Editor", " Dealer Editor"};
    case PersonKind::Lienholder: return {"frmE_Lien", "Lienholder Editor", " Lienholder Editor"};
    case PersonKind::Organization: return {"frmE_Co", "Organization", " Organization"};
    case PersonKind::Representative: break;
    }
    return {"frmE_Emp", "Representatives", " Representatives"};
}

// The first record of Finance Company; 0 when there is none; an Error when the
// table cannot be read.
long long organizationId(AppContext& ctx)
{
    Database db(dbfile::path(ctx.dbFolder, DbFile::Sales));
    return db.scalar(QStringLiteral("SELECT MIN([ID]) FROM [Finance Company]")).toLongLong();
}

} // namespace

QString PersonEditorWindow::moduleName(PersonKind kind)
{
    return QLatin1String(namesOf(kind).module);
}

PersonEditorWindow::PersonEditorWindow(AppContext& ctx, PersonKind kind, long long id, const QString& caption,
                                       QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_editor(ctx, kind, moduleName(kind))
{
    const EditorNames names = namesOf(kind);
    setObjectName(QLatin1String(names.module));
    if (kind == PersonKind::Organization) {
        // Without the record's number a new record would be started and stored as a
        // second organization: the failure is reported and nothing can be edited.
        try {
            id = organizationId(ctx);
        } catch (const Error& e) {
            ctx.trace().report(QLatin1String(names.module), QStringLiteral("Sub Form_Load"), e);
            ctx.prompter().message(QStringLiteral("The organization record could not be read.\r\n\r\n") +
                                       e.description(),
                                   QStringLiteral("Error"), MsgIcon::Critical, MsgButtons::Ok);
            m_unreadable = true;
        }
    }
    // A failed load also falls back to a new record, so the form always has a record to show; for
    // the organization, an id of 0, from an empty table or a failed read, starts a new one too.
    if (id <= 0 || !m_editor.loadRecord(id))
        m_editor.startNew();
    if (!caption.isEmpty())
        m_editor.setCaption(caption);
    setWindowTitle(kind == PersonKind::Customer || kind == PersonKind::Organization ? QLatin1String(names.caption)
                                                                                     : QLatin1String(names.caption));

    // Only the customer form takes the hidden fields (date of birth with age, Social Security
    // number, gender).
    m_form = new PersonForm(m_editor, kind == PersonKind::Customer);
    if (kind == PersonKind::Organization)
        m_form->setShownId(QStringLiteral("1"));  // the one record is always number 1

    auto* frame = new QWidget;
    frame->setObjectName(QStringLiteral("fraEditor"));
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(16, 12, 16, 12);
    auto* captionLabel = new QLabel(m_editor.caption());
    captionLabel->setObjectName(QStringLiteral("labCaption"));
    QFont bold = captionLabel->font();
    bold.setBold(true);
    captionLabel->setFont(bold);
    // The organization frame has no caption line, only the form.
    if (kind != PersonKind::Organization)
        frameLayout->addWidget(captionLabel);
    frameLayout->addWidget(m_form);
    if (kind == PersonKind::Customer) {
        m_done = new QPushButton(QStringLiteral("&Done"));
        m_done->setObjectName(QStringLiteral("cmdDone"));
        m_done->setMinimumWidth(90);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(m_done);
        frameLayout->addLayout(buttons);
        connect(m_done, &QPushButton::clicked, this, [this] {
            m_form->leaveFocused();
            // The enclosing sub-window is closed when there is one; a window without a parent
            // closes itself.
            if (QWidget* w = parentWidget())
                w->close();  // the sub-window around the editor
            else
                close();
        });
    }
    frameLayout->addStretch();
    // An unreadable organization leaves every box disabled, so nothing can be typed that would
    // never be written.
    if (m_unreadable)
        frame->setEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeHeader(QLatin1String(names.header)));
    auto* row = new QHBoxLayout;
    row->addWidget(frame);
    row->addStretch();
    layout->addLayout(row, 1);
}

void PersonEditorWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The first input may be a list, which takes the focus without a text selection.
    if (QWidget* first = m_form->firstBox()) {
        first->setFocus(Qt::TabFocusReason);
        if (auto* box = qobject_cast<QLineEdit*>(first))
            box->selectAll();
    }
}

void PersonEditorWindow::closeEvent(QCloseEvent* event)
{
    if (m_unreadable) {
        event->accept();
        return;
    }
    // A box still holding the focus is left first, so its trimming reaches the editor before the
    // write.
    m_form->leaveFocused();
    // The bound record is written as the window goes; a failed write the user
    // chose not to retry leaves the stored record as it was.
    m_editor.write();
    // The organization's State is also saved as a setting after the write, whether or not the
    // write succeeded.
    if (m_editor.kind() == PersonKind::Organization)
        m_ctx.settings().save(QStringLiteral("Settings"), QStringLiteral("State"), m_editor.value(QStringLiteral("State")));
    event->accept();
}

} // namespace vk::people
