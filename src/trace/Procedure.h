#pragma once

#include "ErrorTrace.h"
#include "TraceArgs.h"

#include <QString>
#include <exception>
#include <functional>
#include <utility>

namespace vk {

// Thrown by Procedure::statement when the handler says to leave the procedure;
// caught by Procedure::run of the same procedure.
struct LeaveProcedure {};

// The procedure convention: reports entry on construction and exit on destruction
// (with the argument text rebuilt, so by-reference parameters show their new
// values), and runs the body under the standard handler.
//
//   Procedure p(trace, "modVK", "Function Get_Group", [&] { return TraceArgs().add(u"DefGroup", g).text(); });
//   p.run([&] { ... });
class Procedure {
public:
    using ArgsFn = std::function<QString()>;

    Procedure(ErrorTrace& trace, QString module, QString procedure, ArgsFn args = {})
        : m_trace(trace), m_module(std::move(module)), m_procedure(std::move(procedure)), m_args(std::move(args))
    {
        m_trace.push(m_module, m_procedure, argumentText());
    }
    ~Procedure() { m_trace.pop(m_module, m_procedure, argumentText()); }
    Procedure(const Procedure&) = delete;
    Procedure& operator=(const Procedure&) = delete;

    // Runs the body under the standard handler. An error is reported; after
    // "&Break to" the program ends, otherwise the procedure is left. Returns true
    // when the body ran to its end.
    template <class F>
    bool run(F&& body)
    {
        try {
            std::forward<F>(body)();
            return true;
        } catch (const LeaveProcedure&) {
            return false;
        } catch (const Error& e) {
            return handle(e);
        } catch (const std::exception& e) {
            return handle(Error(51, QString::fromUtf8(e.what())));
        }
    }

    // One statement whose failure is answered statement by statement: the handler's
    // code 1 runs it again, code 2 goes on after it, code 5 ends the program and any
    // other code leaves the procedure (through run()).
    template <class F>
    void statement(F&& stmt)
    {
        for (;;) {
            try {
                stmt();
                return;
            } catch (const Error& e) {
                if (!actOn(report(e)))
                    continue;
                return;
            } catch (const LeaveProcedure&) {
                throw;
            } catch (const std::exception& e) {
                if (!actOn(report(Error(51, QString::fromUtf8(e.what())))))
                    continue;
                return;
            }
        }
    }

    // A statement of an error-ignoring procedure: a failure is dropped and the next
    // statement runs.
    template <class F>
    static bool ignoreErrors(F&& stmt) noexcept
    {
        try {
            std::forward<F>(stmt)();
            return true;
        } catch (...) {
            return false;
        }
    }

    int report(const Error& e)
    {
        m_lastError = e.description();
        return m_trace.report(m_module, m_procedure, e);
    }
    // The description of the last error this procedure reported; empty when none.
    const QString& lastError() const { return m_lastError; }
    const QString& module() const { return m_module; }
    const QString& procedure() const { return m_procedure; }

private:
    QString argumentText() const { return m_args ? m_args() : QStringLiteral("()"); }

    bool handle(const Error& e)
    {
        if (report(e) == action::EndProgram)
            m_trace.endProgram();
        return false;
    }

    // Returns false to run the statement again, true to go on after it; leaves or
    // ends otherwise.
    bool actOn(int code)
    {
        switch (code) {
        case action::Retry: return false;
        case action::ResumeNext: return true;
        case action::EndProgram: m_trace.endProgram();
        default: throw LeaveProcedure{};
        }
    }

    ErrorTrace& m_trace;
    QString m_module;
    QString m_procedure;
    ArgsFn m_args;
    QString m_lastError;
};

} // namespace vk
