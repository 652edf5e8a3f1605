#pragma once

#include "sales/SaleEditor.h"

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <vector>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class QToolButton;

namespace vk {
class AppContext;
class DisclaimerWindow;
}

namespace vk::sales {

// frmQuote_Edit1 ("Sales Editor"): one sale, shown by the main window as a maximized
// frameless child. The widgets show the SaleEditor and forward what the user does
// to it; after every call the whole window is shown again from the core.
class SaleEditorWindow : public QWidget {
    Q_OBJECT
public:
    SaleEditorWindow(AppContext& ctx, long long saleId, QWidget* parent = nullptr);
    ~SaleEditorWindow() override;

    SaleEditor& editor() { return m_editor; }
    // False when the sale could not be loaded; nothing is editable then.
    bool isLoaded() const { return m_loaded; }

    // The Enter order: the input at a tab position (0-13), and the position of an
    // input (-1 for one without a position).
    QWidget* inputAt(int position) const;
    int positionOf(const QObject* input) const;

    // Shows the core's sale and state in the widgets.
    void refresh();
    int twipsToPixels(int twips) const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A text box bound to a field of the sale.
    struct BoundBox {
        QLineEdit* box;
        QString field;
        bool edited = false;
    };

    void build();
    QWidget* buildHeader();
    QWidget* buildSaleInfo();
    QWidget* buildWarranties();
    void setTabOrders();
    void connectSignals();
    void bind(QLineEdit* box, const QString& field);
    void installTyping(QWidget* input, QObject* typing);

    // Writes an edited box into the sale; a refused text is explained and the
    // stored text shown again.
    bool commit(BoundBox& b);
    // Every choice the user made into the sale before anything reads it: the edited
    // boxes, the model combo's text (however it was chosen) and a date typed into
    // the date box. When closing, the model goes in as the close step takes it.
    void commitAll(bool closing = false);
    void commitModel();
    // Ctrl+S: the sale stored; the status bar says "Saved" or why not.
    void saveClicked();
    void showStatus(const QString& text);
    // A core call on the user's behalf: the boxes first, the window again after.
    void act(const std::function<void()>& call);
    // The failures of the editor's last steps, in one box.
    void showProblems();
    void activation();
    void enterPressed(QWidget* from);
    void loadPeople(int index);
    void loadGroups();
    void showPerson(int index);
    QString comboText(int index) const;
    void optionsMenu(int index);
    void lockRepClicked(bool checked);
    void resizeGrids();
    void setBoxText(QLineEdit* box, const QString& text);

    // The warranty tab: the plans, the add-ons and the disclaimer as the core has them.
    void showRating();
    void warrantyTabChanged(int tab);
    // After a plan lookup: a lookup that stopped for missing vehicle data shows it.
    void lookupDone();
    void showNotice();
    void costClicked();
    void modelFocused();
    void modelLeft();
    // "&Print": the refusals, then the print menu or the contract at once.
    void printClicked();
    void printWarranty();
    void printForm(const QString& file, const QString& caption);
    // The sale again as the print windows left it (certificate, status).
    void reloadAfterPrint();

    AppContext& m_ctx;
    SaleEditor m_editor;
    bool m_loaded = false;
    bool m_ready = false;    // signals from building and refreshing are not the user's
    bool m_closed = false;
    bool m_activating = false;

    QLabel* m_header = nullptr;
    QLabel* m_id = nullptr;
    QLineEdit* m_certificate = nullptr;
    QWidget* m_statusSet = nullptr;
    QRadioButton* m_pending = nullptr;
    QRadioButton* m_finalized = nullptr;
    QPushButton* m_print = nullptr;
    QMenu* m_printMenu = nullptr;  // mnuPrint
    QTabWidget* m_tabs = nullptr;
    QWidget* m_body = nullptr;

    std::array<QGroupBox*, 4> m_peopleFrames{};
    std::array<QComboBox*, 4> m_people{};
    std::array<QStandardItemModel*, 4> m_peopleModels{};
    std::array<QToolButton*, 4> m_actions{};
    QMenu* m_options = nullptr;
    QAction* m_add = nullptr;
    QAction* m_edit = nullptr;
    QAction* m_remove = nullptr;
    QCheckBox* m_lock = nullptr;

    QGroupBox* m_vehicle = nullptr;
    QLineEdit* m_vin = nullptr;
    QLineEdit* m_odometer = nullptr;
    QLineEdit* m_year = nullptr;
    QLineEdit* m_make = nullptr;
    QComboBox* m_drive = nullptr;
    QComboBox* m_type = nullptr;
    QComboBox* m_model = nullptr;
    QCheckBox* m_turbo = nullptr;
    QCheckBox* m_diesel = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_other = nullptr;
    QGroupBox* m_groupsFrame = nullptr;
    QComboBox* m_groups = nullptr;
    QStandardItemModel* m_groupsModel = nullptr;
    QPushButton* m_changeDate = nullptr;

    QComboBox* m_category = nullptr;
    QDateEdit* m_saleDate = nullptr;
    QLabel* m_expiration = nullptr;
    QLineEdit* m_price = nullptr;
    QPushButton* m_cost = nullptr;
    QLabel* m_class = nullptr;
    QLabel* m_manualClass = nullptr;
    QCheckBox* m_details = nullptr;
    QTableView* m_plans = nullptr;
    QTableView* m_addOns = nullptr;
    QStandardItemModel* m_planModel = nullptr;
    QStandardItemModel* m_addOnModel = nullptr;
    QLabel* m_plansCaption = nullptr;
    QStackedWidget* m_plansPlace = nullptr;  // the plan grid, or why it is empty
    QLabel* m_noPlans = nullptr;
    QLabel* m_addOnsCaption = nullptr;
    bool m_categoriesListed = false;  // the combo shows the group's categories
    QPointer<DisclaimerWindow> m_notice;
    QPushButton* m_bank = nullptr;
    QPushButton* m_coverage = nullptr;

    QLabel* m_description = nullptr;
    QLabel* m_saveStatus = nullptr;
    QLabel* m_disclaimer = nullptr;

    std::vector<BoundBox> m_boxes;
    bool m_modelEdited = false;  // the model combo's text changed since it was committed
    std::array<QWidget*, 14> m_positions{};
};

} // namespace vk::sales
