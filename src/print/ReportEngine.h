#pragma once

#include "ReportJob.h"

namespace vk {
class AppContext;
}

namespace vk::print {

// Runs a report job: reads the template, selects and sorts the sales, fills and
// paginates the report to its destination. Failures throw vk::Error (number,
// source, description) for the caller's "Error # " message.
class ReportEngine {
public:
    explicit ReportEngine(AppContext& ctx) : m_ctx(ctx) {}

    ReportResult run(const ReportJob& job);

private:
    AppContext& m_ctx;
};

} // namespace vk::print
