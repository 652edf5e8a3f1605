#pragma once

#include <QString>

namespace vk {

// Writes a complete database folder to sell from: the organization, people, three
// warranty groups with a few hundred plans, a class table for the common makes and
// models, conditions, add-ons, a pricing structure, a state matrix for every state
// and the finance database. Refuses a folder that already holds a sales database.
struct DemoSummary {
    int plans = 0;
    int classes = 0;
    int states = 0;
    int customers = 0;
    int sales = 0;
};

DemoSummary createDemoDatabase(const QString& folder);

} // namespace vk
