#pragma once

#include "common/Currency.h"
#include "rating/RatingTables.h"

#include <QDate>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <utility>
#include <vector>

namespace vk {

class AppContext;
class Database;
class Error;
class Procedure;

namespace sales {

// The people combos of the editor, by index.
enum class PeopleIndex { Buyer = 0, Representative = 1, Lienholder = 2, Dealer = 3 };

// One row of a people combo's list: the record's ID and the columns shown, the
// first being the name the combo displays.
struct PersonRow {
    long long id = 0;
    QStringList columns;
};

// One row of the warranty group combo.
struct GroupRow {
    long long id = 0;
    QString caption;
};

// frmQuote_Edit1: one sale being edited. It holds the sale record as the window's
// bound controls see it and runs the editor's procedures; the window binds its
// widgets to it and forwards its events, the command line drives it directly.
class SaleEditor {
public:
    explicit SaleEditor(AppContext& ctx);
    ~SaleEditor();
    SaleEditor(const SaleEditor&) = delete;
    SaleEditor& operator=(const SaleEditor&) = delete;

    // Load: the organization type, the coverage report button, the markup label.
    void load();
    // SetDBs: loads the sale with that ID. False when there is none or it could not
    // be read (loadError() says why then).
    bool setDBs(long long id);
    // Why the last SetDBs found no sale: the database's error; empty when the sale
    // simply is not there.
    const QString& loadError() const { return m_loadError; }
    // The parts of the loaded sale that could not be read (the add-on rows, the
    // names of its people, its group): each reason once. A sale with problems is
    // shown, but what it lacks must not be stored as if it had been read.
    const QStringList& loadProblems() const { return m_loadProblems; }
    // The failures of the steps run since the last call (a tab change's add-ons,
    // categories, lookup, expiration and price; the expiration of a new sale date),
    // each already in the error trace; the window shows them in one box.
    QStringList takeProblems();
    // Activation: the feature flags of the program database and "Show Cost".
    void activate();

    long long id() const { return m_id; }
    bool isLoaded() const { return m_id > 0; }

    // The record. Values as stored (numbers, texts, dates as yyyy-mm-dd texts).
    QStringList fieldNames() const { return m_fields; }
    bool hasField(const QString& field) const;
    QVariant value(const QString& field) const;
    // What a box bound to the field shows.
    QString text(const QString& field) const;
    // A box's text into its field, as a bound control writes it: texts are
    // upper-cased, numbers and dates must read as such, texts fit their size.
    // False (and why) when the text cannot go into the field; nothing changes.
    bool setText(const QString& field, const QString& text, QString* why = nullptr);
    // The fields that the editor's controls are bound to.
    static bool isBoundField(const QString& field);
    bool isModified() const;

    // Lock_Controls: false while the sale is reported (transmitted).
    bool controlsEnabled() const { return !m_reported; }
    bool isReported() const { return m_reported; }
    // Why a reported sale cannot be changed.
    static QString reportedReason();
    bool lockRep() const;
    bool repFrameEnabled() const { return controlsEnabled() && m_repFrameEnabled; }
    bool frameVisible(PeopleIndex index) const;
    const QString& orgType() const { return m_orgType; }
    bool groupsVisible() const { return m_groupsVisible; }
    bool changeDateVisible() const { return m_changeDateVisible; }
    bool warrantiesTabVisible() const { return m_warrantiesVisible; }
    bool coverageVisible() const { return m_coverageVisible; }
    bool turboVisible() const { return m_turboVisible; }
    bool dieselVisible() const { return m_dieselVisible; }
    bool detailsVisible() const { return m_detailsVisible; }
    bool showCost() const { return m_showCost; }
    void setShowCost(bool on);
    bool certificateLocked() const { return m_certificateLocked; }
    // Why the window, as it is shown for this organization and these flags, does not
    // let the clerk change the field's control (a frame the organization type hides, a
    // box a flag locks or hides, the class mark that only a class entered by hand
    // sets); "" when the clerk can change it.
    QString lockedReason(const QString& field) const;
    bool manualClass() const;
    // The sale date box: the stored date, or today when there is none.
    QDate saleDate() const;
    void setSaleDate(const QDate& date);
    QString description() const;
    const QString& markup() const { return m_markup; }
    Currency warrantyBasePrice() const { return m_basePrice; }
    const QString& pricedPlanId() const { return m_pricedPlanId; }
    // cboModel's text (bound to Car_Model through the hidden model box).
    const QString& modelText() const { return m_modelText; }
    void setModelText(const QString& text);
    // cboCat's text.
    const QString& categoryText() const { return m_categoryText; }
    void setCategoryText(const QString& text);
    // "Drive Type" and "Vehicle Type": the list index is the stored number.
    static const QStringList& driveTypes();
    static const QStringList& vehicleTypes();
    static const QStringList& designCategories();
    void chooseDrive(int index);
    void chooseVehicleType(int index);

    // The people combos.
    std::vector<PersonRow> peopleRows(PeopleIndex index) const;
    std::vector<GroupRow> groupRows() const;
    QString personText(PeopleIndex index) const;
    long long personId(PeopleIndex index) const;
    // A row picked from a combo's list (0 for none).
    bool choosePerson(PeopleIndex index, long long id);
    // The combo lost the focus: a blank text stores 0; then Update_Buyer.
    void personLeft(PeopleIndex index, const QString& comboText);
    // Update_Buyer: the buyer's name and the sale date into the record, stored.
    void updateBuyer();
    // cmdAction(i): Paste_Opts and DB_Save, then what the Options menu enables.
    struct OptionsMenu {
        bool edit = false;
        bool remove = false;
    };
    OptionsMenu cmdAction(PeopleIndex index);
    PeopleIndex activePeople() const { return m_active; }
    // The Options menu's items for the active people index. Add and edit open the
    // compact people dialog through the window host.
    void addNewRecord();
    void editRecord();
    void removeRecord();

    // "Lock Rep" clicked to the given state.
    void setLockRep(bool checked);
    // "&Change Sale Date".
    void changeSaleDate();
    // "&Clear": VIN, odometer and class emptied.
    void clearVehicle();
    // The odometer box was left: digits only, without leading zeros.
    void odometerLeft();
    // The tab control changed to tab 0 or 1.
    void tabChanged(int tab);

    // DB_Save: blank numeric boxes become 0, then the record is written. Another
    // copy's save since this one loaded the sale is not overwritten silently, and
    // a write that fails is offered again (Retry) or left (Cancel).
    //   Saved      the changes are stored
    //   Unchanged  there was nothing to store
    //   Failed     the write failed and the user chose Cancel; the changes stay here
    //   Reloaded   another copy changed the sale and there were no changes here: its
    //              version is shown
    //   Deleted    another copy deleted the sale
    //   Discarded  another copy changed the sale and the user chose to drop the
    //              changes made here: its version is shown, nothing was stored
    enum class SaveResult { Saved, Unchanged, Failed, Reloaded, Deleted, Discarded };
    SaveResult dbSave();
    // The outcome of the last DB_Save, and what the window's status shows for it:
    // "" after a save that stored or found nothing to store, otherwise "Sale N not
    // saved: " and the reason (or "Sale N reloaded: ..." when another copy's version
    // replaced an unchanged one).
    SaveResult lastSaveResult() const { return m_lastSave; }
    const QString& saveStatus() const { return m_saveStatus; }
    // The reason of the last save that did not store the sale ("changed by another
    // copy", "deleted by another copy", or the database's reason); "" otherwise.
    const QString& notSavedReason() const { return m_notSavedReason; }
    static QString changedByAnotherCopy();
    // Ctrl+S: the sale stored as it stands (the option fields from the add-on rows,
    // then DB_Save); nothing else of leaving the editor runs.
    SaveResult save();
    // What the status bar says after a save: "Saved" when the sale is stored as shown,
    // otherwise why not (saveStatus()).
    QString saveResultText() const;
    // Query-unload: the close steps. False when the sale was not stored and the editor
    // stays open: the write failed and the user chose to keep the changes, or the user
    // dropped the changes for another copy's version, which the editor now shows.
    bool close();

    // The VIN step (sales/SaleEditorVin.cpp). txtVin_LostFocus: a VIN in the box is
    // decoded while the decoder is available.
    void vinLeft();
    // SaveOther: the decoder's details into the hidden grid, Car_OtherStuff,
    // Car_Engine, Car_Cyls and the buyer's name.
    void saveOther();
    // The rows of the hidden "Other Vehicle Details" grid as SaveOther left them.
    std::vector<std::pair<QString, QString>> otherRows() const { return m_otherRows; }
    // frmOther's load: the rows made again from the decoder and the sale.
    std::vector<std::pair<QString, QString>> getVinOther();

    // The Enter rule: the tab position that Enter moves to from a position.
    static int enterTarget(int position, int tab, const QString& orgType, bool yearKnown);

    // Rating steps (sales/SaleEditorRating.cpp).
    // GetWarranty: the class (lookup, conditions, hand-entered class) and the plans.
    void getWarranty(bool conditionTrace = false);
    // Set_Price: the plan under the cursor into the sale, priced.
    void setPrice();
    // SetMatrix: the state codes of the buyer's state for a plan code.
    void setMatrix(const QString& planCode);
    QString warrantyDesc();
    QString getFirstWarrantyCategory();
    // GetCategories: the category list of the sale's group.
    // False when the categories could not be read (reported to the error trace).
    bool getCategories();
    const QStringList& categoryList() const { return m_categories; }
    // GetAddOns: the add-on grid of the sale's group. False when the rows could not
    // be read (reported to the error trace).
    bool getAddOns();
    // Paste_Opts: the option fields from the add-on rows. Nothing changes while the
    // rows of the sale's group could not be read, so no stored choice is wiped.
    void pasteOpts();
    // Save_Addons: the option fields from the stored add-on rows, then (writing
    // through) DB_Save, whose outcome it returns.
    SaveResult saveAddons();
    void clearAddOns();
    void resetAddOnNC();
    void getExpiration();
    // CheckExpired: the expiration is on or before the sale date.
    bool checkExpired() const;
    void getVinInfo();
    void showClassTrace();
    // AddOnsSell / AddOnsCost: the sell amounts / costs of the sale's ticked, charged
    // add-ons of a group.
    Currency addOnsSell(long long dealId, long long groupId);
    Currency addOnsCost(long long dealId, long long groupId);

    // The warranty tab's events.
    void setWarrantiesShowing(bool showing) { m_warrantiesShowing = showing; }
    bool warrantiesShowing() const { return m_warrantiesShowing; }
    // A category chosen in the category combo: Clear_AddOns, then GetWarranty.
    void categoryClicked(const QString& text);
    // A click on a plan row: the cursor moves there and Set_Price runs.
    void planClicked(int row);
    // The plan grid's cursor to the row of a plan (false when the list lacks it).
    bool movePlanCursor(double planId);
    // SetDBs decodes the sale's VIN unless this is off (a quote decodes nothing).
    void setDecodeOnLoad(bool on) { m_decodeOnLoad = on; }
    // The user ticks or unticks an add-on row (grid order).
    void addOnChanged(int row, bool selected);
    // A warranty group chosen in the group combo.
    void groupClicked(long long groupId);
    // The manual class entry (input box) and its answer.
    void manualClassChange();
    void applyManualClass(const QString& answer);
    // Get_Models for the sale's make, type and drive.
    QStringList modelList();
    // The model combo got the focus: "type" or "drive" (after a beep) when its list
    // is empty and that input is unset, so the focus goes there; "" to refill the
    // list with modelList().
    QString modelFocused(bool listEmpty);
    // The model combo was left (or its choice is taken before a save, print or tab
    // change): "OTHER" stands for the model the VIN gave; the stored model (the
    // hidden model box) takes the text.
    void modelLeft(const QString& text);
    // After a decode: the entry of a model list that a decoded model names (an equal
    // entry, else the one entry that stands as a word in it; never "OTHER"), "" when
    // none or several do.
    static QString matchingModel(const QStringList& list, const QString& decoded);
    // After a decode: the vehicle type (list index) whose name stands as a word in the
    // decoded vehicle type, among the types the class table uses; -1 when none or
    // several do.
    static int matchingVehicleType(const QString& decoded, const QList<int>& typesInUse);
    // The profit entered in the profit dialog (labMU).
    void setMarkup(const QString& profit) { m_markup = profit; }

    // What the rating shows.
    struct AddOnRow {
        long long rowid = 0;  // 0: not stored yet
        long long id = 0;     // the add-on's number
        long long groupId = 0;
        QString description;
        QVariant amount;
        QVariant cost;
        int selected = 0;
        int nc = 0;
    };
    const std::vector<AddOnRow>& addOnRows() const { return m_addOnRows; }
    const std::vector<rating::PlanRow>& planRows() const { return m_plans; }
    int planCursor() const { return m_planCursor; }
    const QString& planCaption() const { return m_planCaption; }
    const QString& planSelect() const { return m_planSelect; }
    // The class trace as developer mode builds it; "" when no lookup ran.
    const QString& classTrace() const { return m_classTrace; }
    int classChanges() const { return m_classChanges; }
    // The first missing input of the last GetWarranty ("drive", "type", "model",
    // "odometer"), "" when the lookup ran.
    const QString& missingInput() const { return m_missing; }
    // Why the plan list of the last GetWarranty is empty (the inputs it lacks, no
    // class, the model-year limit, the odometer, the category, or a lookup that
    // failed); "" when it has plans or no lookup ran.
    const QString& noPlansReason() const { return m_noPlans; }
    // labFac, and the disclaimer the status panel shows.
    const QString& factoryMark() const { return m_factory; }
    const QString& disclaimerText() const { return m_disclaimer; }
    // True once after ChkDisclaimer asked for the "IMPORTANT NOTICE" window.
    bool takeNoticeRequest();
    // ChkDisclaimer: the status panel's text and the notice request of the plan under
    // the cursor; runs again when the notice window closes.
    void chkDisclaimer();
    // labDesc = WarrantyDesc while the warranty tab shows (the sell price or DETAILS
    // changed).
    void refreshDescription()
    {
        if (m_warrantiesShowing && m_planCursor >= 0)
            setPlanField(QStringLiteral("Warranty Desc"), warrantyDesc());
    }

    // Add-on rows are written at once (the editor) or only by storeRating (a quote).
    void setWriteThrough(bool on) { m_writeThrough = on; }
    // Stores the sale's rating fields and its add-on rows in one transaction.
    bool storeRating(const QStringList& fields);

private:
    Database& db();
    // Reads the stored sale into the buffer and the snapshot; false when it is gone.
    bool reload(bool keepWindowTexts = false);
    void reposition();
    // The name a people combo shows for the sale's record; an Error when it cannot be read.
    QString comboTextFor(PeopleIndex index) const;
    void addLoadProblem(const QString& what, const Error& e);
    // A step that failed: reported to the error trace and kept for takeProblems().
    void stepFailed(Procedure& proc, const QString& what, const Error& e);
    void setSaveOutcome(SaveResult r, const QString& reason = QString());
    // Save_Addons' reading: the option fields from the stored add-on rows (this
    // group's as held here). False, and nothing changed, when they cannot be read.
    bool readAddOnMarks();
    int indexOf(const QString& field) const;
    void setValue(const QString& field, const QVariant& v);

    AppContext& m_ctx;
    std::unique_ptr<Database> m_db;
    long long m_id = 0;
    QString m_loadError;
    QStringList m_loadProblems;
    QStringList m_problems;
    SaveResult m_lastSave = SaveResult::Unchanged;
    QString m_saveStatus;
    QString m_notSavedReason;
    QStringList m_fields;
    std::vector<QVariant> m_values;    // the edit buffer
    std::vector<QVariant> m_snapshot;  // as stored when loaded or last saved
    QString m_orgType;
    bool m_reported = false;
    bool m_repFrameEnabled = true;
    bool m_groupsVisible = false;
    bool m_changeDateVisible = false;
    bool m_warrantiesVisible = true;
    bool m_coverageVisible = false;
    bool m_turboVisible = true;
    bool m_dieselVisible = true;
    bool m_detailsVisible = true;
    bool m_showCost = true;
    bool m_certificateLocked = true;
    QString m_markup = QStringLiteral("0");
    Currency m_basePrice;
    QString m_pricedPlanId;
    QString m_modelText;
    QString m_categoryText;
    QString m_comboText[4];
    PeopleIndex m_active = PeopleIndex::Buyer;
    std::vector<std::pair<QString, QString>> m_otherRows;

    // Rating.
    // An add-on row into the database (inside the caller's transaction), and
    // written at once when the editor writes through.
    void storeAddOn(AddOnRow& row);
    void writeAddOn(AddOnRow& row);
    Currency addOnsSum(long long dealId, long long groupId, bool cost);
    // The results of a lookup that did not run.
    void clearLookup();
    // The reason of an empty plan list after a lookup that ran.
    QString explainNoPlans(Database& program, const rating::PlanQuery& q);
    // After a decode: the vehicle type and the model, each only while the sale has none.
    void preselectVehicle(const QString& decodedType, const QString& decodedModel);
    QSqlRecord currentRecord() const;
    void setPlanField(const QString& field, const QVariant& v);
    std::vector<AddOnRow> m_addOnRows;
    long long m_addOnGroup = -1;
    bool m_writeThrough = true;
    std::vector<rating::PlanRow> m_plans;
    int m_planCursor = -1;
    bool m_lookupRan = false;
    QString m_planCaption;
    QString m_planSelect;
    QString m_classTrace;
    int m_classChanges = 0;
    QString m_missing;
    QString m_noPlans;
    QString m_factory = QStringLiteral("0");
    QString m_disclaimer;
    bool m_noticeRequested = false;
    bool m_warrantiesShowing = false;
    bool m_decodeOnLoad = true;
    QStringList m_categories;
};

} // namespace sales
} // namespace vk
