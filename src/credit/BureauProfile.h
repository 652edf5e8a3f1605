#pragma once

#include <QDate>
#include <QString>
#include <optional>

namespace vk {

class AppContext;
class Database;

namespace credit {

// One applicant profile: the row of Bureaus whose Profile# is the customer's ID.
struct BureauProfile {
    long long profileId = 0;
    int bureauType = 0;  // 0 "Individual", 1 "Joint"
    bool efx = false;    // Equifax
    bool xpn = false;    // Experian
    bool tuc = false;    // Trans Union
    QString appFirst, appMiddle, appLast, appGen, appSsn;
    QString spouseFirst, spouseMiddle, spouseLast, spouseGen, spouseSsn;
    QString stNo, stDir, stName, stType, aptNo, city, state, zip;
    QString notes;
    QDate lastRequest;

    bool joint() const { return bureauType == 1; }
};

// What GetBureau_Info takes from a customer: the address split and the cuts of the
// request window's boxes.
struct BureauInfo {
    QString stNo, stName, first, middle, last, ssn, city, state, zip;
};

// The address split: the street number is the text before the first blank when it
// reads as a number greater than zero, the street name the rest; otherwise no
// number and the whole address.
struct SplitAddress {
    QString number;
    QString name;
};
SplitAddress splitAddress(const QString& address);

// The digits of a Social Security number, at most nine; the boxes and the request
// file keep them without the mask's separators.
QString ssnDigits(const QString& text);

// GetBureau_Info: the customer's values cut to 25 (last), 15 (first), 1 (middle),
// 9 (Social Security digits), 20 (city), 2 (state), 5 (zip) characters; nothing
// when there is no such customer.
std::optional<BureauInfo> getBureauInfo(Database& sales, long long customerId);

// The profiles of the sales database. Every ID is a bound value.
namespace profiles {
std::optional<BureauProfile> load(Database& sales, long long profileId);
// Writes the profile, adding its row when there is none.
void save(Database& sales, const BureauProfile& p);
void remove(Database& sales, long long profileId);
} // namespace profiles

// Set_Applicant's data part: the stored profile of the customer, or a new one filled
// from the customer (GetBureau_Info) and stored at once. A customer without a row
// gets a new, empty profile that carries only its ID.
BureauProfile setApplicant(AppContext& ctx, long long customerId);

// Delete_Bureau: when the customer has a profile, the older report file
// "credco/<ID>.TXT" of the database folder goes, then the profile. No message.
void deleteBureau(AppContext& ctx, long long customerId);

} // namespace credit
} // namespace vk
