/*
 * Builds the modal error dialog from one ErrorReport. A combo box picks one of four pages in a
 * stacked widget: the user's comment, read-only error details, the procedure trace and system
 * information. Only "&Continue" and "&Break to" record an answer. choose stores which button was
 * pressed together with the comment and then accepts. The close and key overrides stop the dialog
 * from ending any other way, and the caller reads the result through answer().
 */
#include "ErrorDialog.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QSysInfo>
#include <QVBoxLayout>

namespace vk {

ErrorDialog::ErrorDialog(const ErrorReport& r, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_views(new QComboBox),
      m_pages(new QStackedWidget), m_comment(new QPlainTextEdit)
{
    setWindowTitle(QStringLiteral("Program Error Intercepted"));
    setModal(true);
    // The item order must match the order of the addWidget calls below, because a change of combo
    // index is passed straight to setCurrentIndex. Item 0 is the comment page.
    m_views->addItems({QStringLiteral("To help resolve the problem, please enter what you were doing."),
                       QStringLiteral("View detailed information about the error source"),
                       QStringLiteral("View error context and procedure trace"),
                       QStringLiteral("View local system information")});
    m_pages->addWidget(m_comment);

    auto* details = new QWidget;
    auto* form = new QFormLayout(details);
    // Each detail is a read-only line edit, so its text can be selected and copied but not
    // changed.
    auto field = [&](const char* label, const QString& value) {
        auto* e = new QLineEdit(value);
        e->setReadOnly(true);
        form->addRow(QLatin1String(label), e);
    };
    field("Category", r.category);
    field("Source", r.source);
    field("Module", r.module);
    field("Procedure", r.procedure);
    field("Line Number", QString::number(r.line));
    field("Error No.", QString::number(r.number));
    field("Description", r.description);
    m_pages->addWidget(details);

    auto* trace = new QPlainTextEdit;
    trace->setReadOnly(true);
    // Each trace line reads like "[3] modVK : Function Get_Group (DefGroup=...)".
    for (const TraceEntry& e : r.trace)
        trace->appendPlainText(QStringLiteral("[%1] %2 : %3 %4").arg(e.depth).arg(e.module, e.procedure, e.arguments));
    m_pages->addWidget(trace);

    auto* system = new QPlainTextEdit;
    system->setReadOnly(true);
    // Product name, kernel type and version, and the Qt runtime version, on three lines.
    system->setPlainText(QStringLiteral("%1\n%2 %3\nQt %4")
                             .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion(),
                                  QString::fromLatin1(qVersion())));
    m_pages->addWidget(system);
    connect(m_views, &QComboBox::currentIndexChanged, m_pages, &QStackedWidget::setCurrentIndex);

    auto* cont = new QPushButton(QStringLiteral("&Continue"));
    auto* breakTo = new QPushButton(QStringLiteral("&Break to"));
    auto* print = new QPushButton(QStringLiteral("Print"));
    auto* help = new QPushButton(QStringLiteral("Help"));
    auto* check = new QPushButton(QStringLiteral("Check"));
    cont->setObjectName(QStringLiteral("cmdContinue"));
    breakTo->setObjectName(QStringLiteral("cmdBreak"));
    // Printing, help and the check come with the printing part of the program.
    print->setEnabled(false);
    help->setEnabled(false);
    check->setEnabled(false);
    // Both buttons go through choose, and the flag tells them apart.
    connect(cont, &QPushButton::clicked, this, [this] { choose(false); });
    connect(breakTo, &QPushButton::clicked, this, [this] { choose(true); });
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {cont, breakTo, print, help, check})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_views);
    layout->addWidget(m_pages, 1);
    layout->addLayout(buttons);
    // Continue is the default button, so pressing Enter answers Continue.
    cont->setDefault(true);
    resize(560, 360);
}

void ErrorDialog::choose(bool breakTo)
{
    m_answer.breakTo = breakTo;
    m_answer.comment = m_comment->toPlainText();
    // Setting this flag before accept lets closeEvent allow the close once an answer exists.
    m_chosen = true;
    accept();
}

// Ignoring the close event keeps the dialog open until one of the two buttons is pressed.
void ErrorDialog::closeEvent(QCloseEvent* event)
{
    // Only the two buttons end the dialog.
    if (!m_chosen)
        event->ignore();
}

void ErrorDialog::keyPressEvent(QKeyEvent* event)
{
    // QDialog's own handling of Escape rejects the dialog, which would end it without an answer.
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}

} // namespace vk
