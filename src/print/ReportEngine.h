#pragma once

#include "ReportJob.h"
#include "common/Progress.h"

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

    // progress: the pages drawn; a stop (before the file is put in place) throws
    // vk::Error err::Cancelled and leaves the output file as it was.
    ReportResult run(const ReportJob& job, ProgressSink& progress = noProgress());

private:
    AppContext& m_ctx;
};

} // namespace vk::print
