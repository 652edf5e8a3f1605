#pragma once

#include "ReportRows.h"
#include "ReportSelection.h"

#include <QStringList>

namespace vk {
class Database;
}

namespace vk::print {

// Reads the records of a report from the sales database: the sales joined with their
// buyer (Customers on Buyer ID), selling dealer (Selling Dealers on Dealer ID),
// lienholder (Lienholders on Lien ID), sales rep (Employee on Rep ID) and organization
// (Finance Company on FCID). A sale without a selling dealer (Dealer ID 0 or no such
// record) under an organization of the type "Dealer" has the organization as its
// selling dealer: its Name, Address, City, State, Zip Code, Phone (as Phone Number)
// and CorpID (as DealerID), the other dealer fields empty. A report on the organization alone (with its stored
// credit report, CreditReport) runs over the organization. A report that names the
// plans (ProgramA of the program database) gets one record per sale and plan.
class ReportDataSource {
public:
    explicit ReportDataSource(Database& db, QString programDbPath = {})
        : m_db(db), m_programDbPath(std::move(programDbPath))
    {
    }

    // The named "Table.Field" columns of the selected sales, ordered by the given
    // fields ("-" in front for descending) and then by the sale's ID. Field names
    // are checked against the tables; values only enter the query bound.
    ReportRows read(const QStringList& fields, const ReportSelection& selection, const QStringList& orderBy = {});

    // A first sort field as the caller gives it: "{Deal.Warranty Start}",
    // "+{Deal.ID}", "-{Customers.Last Name}" or "Deal.ID". Empty stays empty;
    // "-" in front marks descending.
    static QString sortField(const QString& text);

    // The SQL of read() (for tests and the trace).
    QString sql(const QStringList& fields, const ReportSelection& selection, const QStringList& orderBy = {});

private:
    QString column(const QString& field);
    void attachProgram();
    QString sellingDealer();

    Database& m_db;
    QString m_programDbPath;
    bool m_programAttached = false;
};

} // namespace vk::print
