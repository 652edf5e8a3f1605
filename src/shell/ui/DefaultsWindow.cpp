/*
 * Builds the Default Settings page, a plain widget wrapped in a scroll area, working over a
 * DefaultSettings model and the MainWindow. The constructor lays out the frames, loads the model,
 * fills and names the controls, and only then connects the handlers, so filling the controls
 * triggers none of them. The list-bar controls (docking, icon size, width) take effect on
 * MainWindow at once. The database path goes to both the model and AppContext on every change. The
 * remaining fields wait for closeEvent, which copies them into the model and saves it.
 */
#include "DefaultsWindow.h"

#include "server/SoapClient.h"
#include "updates/ErrorLogSender.h"

#include "MainWindow.h"
#include "common/AppContext.h"
#include "data/ProgramData.h"
#include "gui/TypingFilter.h"
#include "rating/ui/PricingWindow.h"
#include "rules/ui/ConditionsWindow.h"
#include "sales/VinDecoder.h"
#include "settings/SettingsStore.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

namespace vk {

DefaultsWindow::DefaultsWindow(AppContext& ctx, MainWindow& main, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_main(main), m_model(ctx)
{
    setObjectName(QStringLiteral("frmDefaults"));
    setWindowTitle(QStringLiteral(" Default Settings"));
    setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint);

    cboAlign = new QComboBox;
    cboAlign->addItems({QStringLiteral("Dock Left"), QStringLiteral("Dock Right")});
    cboSize = new QComboBox;
    cboSize->addItems({QStringLiteral("Large"), QStringLiteral("Small")});
    slider1 = new QSlider(Qt::Horizontal);
    // The width is in the units barWidthTwips() uses, from 900 to 3600 in steps of 60; labWidth
    // shows the raw number.
    slider1->setRange(900, 3600);
    slider1->setSingleStep(60);
    labWidth = new QLabel;
    chkSound = new QCheckBox(QStringLiteral("Sound Effects Active"));
    auto* bar = new QGroupBox(QStringLiteral("Main Screen Active List Bar"));
    auto* barForm = new QFormLayout(bar);
    barForm->addRow(QStringLiteral("Docking Position"), cboAlign);
    barForm->addRow(QStringLiteral("Icon Size"), cboSize);
    auto* widthRow = new QHBoxLayout;
    widthRow->addWidget(slider1, 1);
    widthRow->addWidget(labWidth);
    barForm->addRow(QStringLiteral("Width"), widthRow);
    barForm->addRow(chkSound);

    cboAccess = new QComboBox;
    cboAccess->addItems(DefaultSettings::accessTypes());
    // The access types are read whole: the box is as wide as the longest.
    cboAccess->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    txtSales = new QLineEdit;
    txtSales->setMaximumWidth(60);
    combo2 = new QComboBox;
    combo2->addItems({QStringLiteral("SCREEN"), QStringLiteral("PRINTER")});
    auto* server = new QGroupBox(QStringLiteral("Server Communications"));
    auto* serverForm = new QFormLayout(server);
    serverForm->addRow(QStringLiteral("Internet Access Type"), cboAccess);
    auto* queRow = new QHBoxLayout;
    queRow->addWidget(txtSales);
    auto* queLabel = new QLabel(QStringLiteral("... The number of un-transmitted deals before I am reminded to transmit to host."));
    queLabel->setWordWrap(true);
    queRow->addWidget(queLabel, 1);
    serverForm->addRow(queRow);
    serverForm->addRow(QStringLiteral("Default Invoice Print Location"), combo2);

    cboGroup = new QComboBox;
    cboGroup->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    txtTax = new QLineEdit;
    cmdPricing = new QPushButton(QStringLiteral("&Warranty Pricing Structure"));
    auto* warranty = new QGroupBox(QStringLiteral("Warranty Defaults"));
    auto* warrantyForm = new QFormLayout(warranty);
    warrantyForm->addRow(QStringLiteral("Default Warranty Group"), cboGroup);
    warrantyForm->addRow(QStringLiteral("Tax%"), txtTax);
    warrantyForm->addRow(cmdPricing);

    txtPath = new QLineEdit;
    cmdBrowse = new QPushButton(QStringLiteral("&Browse"));
    cmdRecreate = new QPushButton(QStringLiteral("&Recreate"));
    auto* path = new QGroupBox(QStringLiteral("Database Path"));
    auto* pathRow = new QHBoxLayout(path);
    pathRow->addWidget(txtPath, 1);
    pathRow->addWidget(cmdBrowse);
    pathRow->addWidget(cmdRecreate);

    cmdVinReset = new QPushButton(QStringLiteral("Reset"));
    labVin = new QLabel;
    labVin->setAlignment(Qt::AlignCenter);
    labVin->setMaximumHeight(30);
    auto* vin = new QGroupBox(QStringLiteral("Vin-Decoder"));
    auto* vinRow = new QHBoxLayout(vin);
    vinRow->addWidget(labVin, 1);
    vinRow->addWidget(cmdVinReset);

    cmdLogStart = new QPushButton(QStringLiteral("&Start Log"));
    cmdLogSend = new QPushButton(QStringLiteral("Send &Log"));
    panELog = new QLabel(QStringLiteral("Ready"));
    panELog->setFrameShape(QFrame::Panel);
    panELog->setFrameShadow(QFrame::Sunken);
    panELog->setAlignment(Qt::AlignCenter);
    auto* support = new QGroupBox(QStringLiteral("Support Utility"));
    auto* supportRow = new QHBoxLayout(support);
    supportRow->addWidget(cmdLogStart);
    supportRow->addWidget(cmdLogSend);
    supportRow->addWidget(panELog, 1);

    cmdResetMessages = new QPushButton(QStringLiteral("&Reset all one time messages"));
    cmdVerify = new QPushButton(QStringLiteral("&Verify Database"));
    cmdConditions = new QPushButton(QStringLiteral("&Warranty Conditions Editor"));

    auto* grid = new QGridLayout;
    // The server frame has a row of its own: its access types are long.
    grid->addWidget(bar, 0, 0);
    grid->addWidget(warranty, 0, 1);
    grid->addWidget(server, 1, 0, 1, 2);
    grid->addWidget(path, 2, 0, 1, 2);
    grid->addWidget(vin, 3, 0);
    grid->addWidget(support, 3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdResetMessages);
    buttons->addWidget(cmdVerify);
    buttons->addWidget(cmdConditions);
    buttons->addStretch();
    // The frames scroll when the main window is smaller than they are.
    auto* content = new QWidget;
    auto* inner = new QVBoxLayout(content);
    inner->addLayout(grid);
    inner->addLayout(buttons);
    inner->addStretch();
    auto* scroll = new QScrollArea;
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    // Load.
    m_model.getSettings();
    cboGroup->addItems(m_model.groups);
    cboGroup->setCurrentText(m_model.warrantyGroup);
    txtPath->setText(m_model.dbPath);
    slider1->setValue(m_main.barWidthTwips());
    labWidth->setText(QString::number(slider1->value()));
    // An Icons setting of 1 selects Small; any other value selects Large.
    cboSize->setCurrentIndex(m_ctx.settings().readInt(QStringLiteral("Settings"), QStringLiteral("Icons")) == 1 ? 1 : 0);
    // Bar alignment code 3 shows Dock Left and every other code shows Dock Right. The handler maps
    // back 0 to 3 and 1 to 4, so MainWindow receives 3 or 4, and only when the choice changes.
    cboAlign->setCurrentIndex(m_main.barAlign() == 3 ? 0 : 1);
    // Clamped so that a stored 5 selects the third entry and -1 the first. closeEvent saves the
    // index, so 5 is then stored as 2.
    cboAccess->setCurrentIndex(std::clamp(m_model.internetAccess, 0, 2));
    txtSales->setText(m_model.salesQue);
    // A stored 1 selects PRINTER and any other value selects SCREEN. closeEvent saves the index,
    // so other values become 0.
    combo2->setCurrentIndex(m_model.invoicePrint == 1 ? 1 : 0);
    txtTax->setText(m_model.taxRate);
    chkSound->setChecked(m_model.sound);
    // This is checked again after each Recreate.
    cmdRecreate->setEnabled(m_model.canRecreate());
    cmdPricing->setVisible(!ProgramData(m_ctx).hideIcon(QStringLiteral("Icon2")));
    showVinStatus();

    // The controls by the names they are known by.
    const std::pair<QWidget*, const char*> named[] = {
        {cboAlign, "cboAlign"}, {cboSize, "cboSize"},   {slider1, "Slider1"}, {labWidth, "labWidth"},
        {chkSound, "chkSound"}, {cboAccess, "cboAccess"}, {txtSales, "txtSales"}, {combo2, "Combo2"},
        {cboGroup, "cboGroup"}, {txtTax, "txtTax"},     {txtPath, "txtPath"}, {labVin, "labVin"},
        {panELog, "panELog"}};
    // Names are set after construction so the controls can be found by these names; each control
    // is paired with its name in the table above.
    for (const auto& [widget, name] : named)
        widget->setObjectName(QLatin1String(name));

    // The filter goes on the three line edits only, with cboAlign returned as its fallback widget.
    auto* typing = new TypingFilter(this);
    typing->fallback = [this] { return cboAlign; };
    for (QWidget* w : {static_cast<QWidget*>(txtSales), static_cast<QWidget*>(txtTax), static_cast<QWidget*>(txtPath)})
        w->installEventFilter(typing);

    // Connected after the load above, so setting the initial index wrote nothing back to
    // MainWindow or the settings.
    connect(cboAlign, &QComboBox::currentIndexChanged, this, [this](int i) { m_main.setBarAlign(i == 0 ? 3 : 4); });
    connect(cboSize, &QComboBox::currentIndexChanged, this, [this](int i) {
        m_ctx.settings().save(QStringLiteral("Settings"), QStringLiteral("Icons"), i);
        m_main.setIconSize(i);
    });
    connect(slider1, &QSlider::valueChanged, this, [this](int v) {
        labWidth->setText(QString::number(v));
        m_main.setBarWidth(v);
    });
    // Every edit, whether typed or from Browse, updates the model and the shared AppContext folder
    // at once, not only on close.
    connect(txtPath, &QLineEdit::textChanged, this, [this](const QString& t) {
        m_model.dbPath = t;
        m_ctx.dbFolder = t;
    });
    // browse() returns nothing when cancelled, and the path then stays unchanged.
    connect(cmdBrowse, &QPushButton::clicked, this, [this] {
        if (const auto folder = m_model.browse())
            txtPath->setText(*folder);
    });
    connect(cmdRecreate, &QPushButton::clicked, this, [this] {
        m_model.recreate();
        cmdRecreate->setEnabled(m_model.canRecreate());
    });
    connect(cmdConditions, &QPushButton::clicked, this, [this] {
        // A modal child window created on the stack; exec() blocks until it closes.
        rules::ConditionsWindow window(m_ctx, this);
        window.exec();
    });
    connect(cmdPricing, &QPushButton::clicked, this, [this] {
        rating::PricingWindow window(m_ctx, this);
        window.exec();
    });
    connect(cmdVerify, &QPushButton::clicked, this, [this] { m_model.verifyDatabase(); });
    connect(cmdResetMessages, &QPushButton::clicked, this, [this] { m_model.resetOneTimeMessages(); });
    connect(cmdVinReset, &QPushButton::clicked, this, [this] {
        // repaint() paints the yellow label right away, because the event loop does not run again
        // until this handler returns.
        labVin->setText(QStringLiteral("Initializing Vin-Decoder..."));
        labVin->setStyleSheet(QStringLiteral("color: black; background: #ffff00; padding: 4px;"));
        labVin->repaint();
        // The decoder shows the hourglass while it starts.
        if (m_ctx.vinDecoder)
            m_ctx.vinDecoder->startVINDecoder();
        // Shows Ready or In-Active according to the decoder after the start; with no decoder the
        // label stays In-Active.
        showVinStatus();
    });
    // The Support Utility: the tracking flag of this run, sending the condensed log.
    auto showLogPanel = [this](const QString& text, bool highlighted) {
        panELog->setText(text);
        panELog->setStyleSheet(highlighted ? QStringLiteral("color: white; background: #b91c1c;") : QString());
        panELog->repaint();
    };
    // When tracking is already on for this run, the panel shows it highlighted from the start.
    if (m_ctx.logTracking)
        showLogPanel(QStringLiteral("Tracking Initiated"), true);
    // showLogPanel is captured by value because it is a local of the constructor and is gone by
    // the time a button is clicked.
    connect(cmdLogStart, &QPushButton::clicked, this, [this, showLogPanel] {
        // A client and a utility are made fresh for each click and end with the handler.
        server::SoapClient client(m_ctx);
        updates::SupportUtility utility(m_ctx, client);
        utility.startLog();
        showLogPanel(utility.panelText(), utility.panelHighlighted());
    });
    connect(cmdLogSend, &QPushButton::clicked, this, [this, showLogPanel] {
        server::SoapClient client(m_ctx);
        updates::SupportUtility utility(m_ctx, client);
        utility.activate();
        // Set before sendLog() so that status changes during sending reach the panel. The callback
        // refers to the local utility by reference.
        utility.statusChanged = [&] { showLogPanel(utility.panelText(), utility.panelHighlighted()); };
        utility.sendLog();
    });
}

void DefaultsWindow::showVinStatus()
{
    // Ready is shown in green only when a decoder exists and reports itself available; a missing
    // decoder counts as in-active.
    if (m_ctx.vinDecoder && m_ctx.vinDecoder->available()) {
        labVin->setText(QStringLiteral("Vin-Decoder Ready"));
        labVin->setStyleSheet(QStringLiteral("color: black; background: #00c000; padding: 4px;"));
    } else {
        labVin->setText(QStringLiteral("Vin-Decoder In-Active"));
        labVin->setStyleSheet(QStringLiteral("color: white; background: #ff0000; padding: 4px;"));
    }
}

void DefaultsWindow::closeEvent(QCloseEvent* event)
{
    // Only the fields that are not applied live are copied back here. The bar settings already
    // went to MainWindow, and the Icons setting was saved as it changed.
    m_model.dbPath = txtPath->text();
    m_model.internetAccess = cboAccess->currentIndex();
    m_model.salesQue = txtSales->text();
    m_model.invoicePrint = combo2->currentIndex();
    m_model.taxRate = txtTax->text();
    m_model.sound = chkSound->isChecked();
    m_model.warrantyGroup = cboGroup->currentText();
    m_model.saveSettings();
    // The close is always accepted; saving never holds the window open.
    event->accept();
}

} // namespace vk
