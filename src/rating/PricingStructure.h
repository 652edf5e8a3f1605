#pragma once

#include "common/Currency.h"
#include "common/Progress.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

namespace vk {
class AppContext;
class Database;
}

namespace vk::rating {

// The dealer's pricing structure (Pricing) and what closing its window does to the
// plans: every plan of a category and term with a Pricing row gets its Retail from
// its Cost. The whole recomputation is one transaction: it changes every plan it
// should or, when anything fails, none.
class PricingStructure {
public:
    enum Type { Markup = 0, Flat = 1, Percent = 2 };

    explicit PricingStructure(AppContext& ctx) : m_ctx(ctx) {}

    // The retail price of a plan: cost + amount, the amount, or amount / 100 x cost
    // (any other type), rounded to four decimals, halves away from zero.
    static Currency retail(int type, Currency amount, Currency cost);

    struct Outcome {
        bool ok = true;
        int pricingRows = 0;   // rows of Pricing
        int plansPriced = 0;   // plans that matched a Pricing row
        int plansChanged = 0;  // of them, plans whose Retail changed
        QString error;         // why nothing was changed
        bool cancelled = false; // the user stopped it: every plan was rolled back
    };

    // Told how many plans are written; asked between them whether to stop (the
    // whole recomputation is one transaction, so a stop changes no plan).
    void setProgressSink(ProgressSink& sink) { m_sink = &sink; }

    // The recomputation on the program database of the folder, the Pricing rows in
    // the order the window shows them ("Price Order"; the later row wins). An empty
    // Pricing table changes nothing. A failure rolls every plan back and tells the
    // user (no message when quiet).
    Outcome apply(bool quiet = false);
    // The same on an open program database (benchmarks, tests); throws on failure
    // after the rollback.
    static Outcome apply(Database& program, const QString& orderClause, ProgressSink& progress = noProgress());

    // The Pricing order clause from "Price Order", checked against Pricing's fields.
    QString orderClause() const;

    // "&Rebuild Table" (developer mode): asks, then replaces Pricing with one row per
    // category of every group and term of ProgramA. Returns the rows written, -1 when
    // the user stopped it or it failed (the old table stays).
    int rebuildTable();

private:
    AppContext& m_ctx;
    ProgressSink* m_sink = &noProgress();
};

} // namespace vk::rating
