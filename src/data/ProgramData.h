#pragma once

#include "common/Currency.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

namespace vk {

class AppContext;

// The shared readers and writers of the program database (VKPMISC.MDB). A file
// that cannot be opened or a failing query leaves the result at its starting value
// and goes to the error trace's standard handler.
class ProgramData {
public:
    explicit ProgramData(AppContext& ctx) : m_ctx(ctx) {}

    // HideIcon: the flag IcoName of the first Icons row; false when there is none or
    // when IcoName is not a flag field of Icons.
    bool hideIcon(const QString& icoName);
    // Factory_Disclaimer: FactoryDisclaimer of the first Icons row; empty when none.
    QString factoryDisclaimer();
    // Get_Group: ID of the group with that caption, as text; "0" when none.
    QString getGroup(const QString& defGroup);
    // Get_FirstWarrantyGroupCaption: caption of the group with the lowest ID.
    QString firstWarrantyGroupCaption();
    // Get_WarrantyGroupCaptions: all captions by ID ascending.
    QStringList warrantyGroupCaptions();
    // Get_Groups: the distinct GroupID values of ProgramA, ascending.
    QVariantList groups();
    // Get_Terms: the distinct ProgMos values of ProgramA, ascending.
    QVariantList terms();
    // Get_WarrantyGroups: adds a Warr_Groups row for every group of ProgramA that has
    // none ("Group" + the number with a blank for its sign). Returns the rows added.
    int getWarrantyGroups();
    // "&Reset Warranty Groups": asks first; on Yes deletes every group row and lists
    // the groups of ProgramA again. Returns false when the user said No.
    bool resetWarrantyGroups();
    // UpdatePriceCol: writes the report hand-off row.
    void updatePriceCol(Currency priceAdds, Currency markUp, const QString& plan, long long groupId);

private:
    QString path() const;
    AppContext& m_ctx;
};

} // namespace vk
