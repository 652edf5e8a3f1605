#pragma once

#include "common/Currency.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

namespace vk {

class AppContext;
class Database;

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
    // SetDBs: loads the sale with that ID. False when there is none.
    bool setDBs(long long id);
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
    enum class SaveResult { Saved, Unchanged, Failed, Reloaded, Deleted };
    SaveResult dbSave();
    // Query-unload: the close steps. False when the sale could not be stored and
    // the user chose to keep the editor open.
    bool close();

    // The Enter rule: the tab position that Enter moves to from a position.
    static int enterTarget(int position, int tab, const QString& orgType, bool yearKnown);

    // Rating steps. The plan lookup, pricing, add-ons, expiration and VIN decoding
    // plug in here; until they do, each leaves the sale as it is.
    void getWarranty(bool conditionTrace = false);
    void setPrice();
    QString warrantyDesc();
    QString getFirstWarrantyCategory();
    void getCategories();
    void getAddOns();
    void pasteOpts();
    void saveAddons();
    void getExpiration();
    void getVinInfo();
    void showClassTrace();
    // AddOnsSell: the sell amounts of the sale's ticked, charged add-ons of a group.
    Currency addOnsSell(long long dealId, long long groupId);

private:
    Database& db();
    // Reads the stored sale into the buffer and the snapshot; false when it is gone.
    bool reload(bool keepWindowTexts = false);
    void reposition();
    QString comboTextFor(PeopleIndex index) const;
    int indexOf(const QString& field) const;
    void setValue(const QString& field, const QVariant& v);

    AppContext& m_ctx;
    std::unique_ptr<Database> m_db;
    long long m_id = 0;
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
};

} // namespace sales
} // namespace vk
