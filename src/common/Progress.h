#pragma once

#include <QString>
#include <QtGlobal>
#include <algorithm>

namespace vk {

// Where a long job reports how far it is: step(done, total, text) after each
// step (done grows up to total; text names what is being worked on, or is empty
// while only the count moves), and cancelled() between steps. A job asks
// cancelled() only where it can stop without leaving anything half done; the
// others just report. The windows show a progress dialog, velkora-cli a bar on a
// terminal, the tests record the steps.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void step(qint64 done, qint64 total, const QString& text) = 0;
    virtual bool cancelled() const { return false; }
};

// The sink of a job nobody watches.
class NoProgress final : public ProgressSink {
public:
    void step(qint64, qint64, const QString&) override {}
};

inline ProgressSink& noProgress()
{
    static NoProgress none;
    return none;
}

// A part of a larger job: the steps of the part, 0 to its own total, land on
// from..to of the whole (both on a scale of 0 to `scale`). Cancelling the whole
// cancels the part.
class ProgressPart final : public ProgressSink {
public:
    ProgressPart(ProgressSink& whole, qint64 from, qint64 to, qint64 scale)
        : m_whole(whole), m_from(from), m_to(to), m_scale(scale)
    {
    }
    void step(qint64 done, qint64 total, const QString& text) override
    {
        const qint64 d = total > 0 ? std::clamp(done, qint64(0), total) : 0;
        const qint64 at = total > 0 ? m_from + (m_to - m_from) * d / total : m_from;
        m_whole.step(at, m_scale, text);
    }
    bool cancelled() const override { return m_whole.cancelled(); }

private:
    ProgressSink& m_whole;
    qint64 m_from;
    qint64 m_to;
    qint64 m_scale;
};

// The error number of a job stopped by its user (the classic "User interrupt").
namespace err {
constexpr long Cancelled = 18;
}

// The text of a job stopped by its user.
inline QString cancelledText()
{
    return QStringLiteral("Cancelled; nothing was changed.");
}

} // namespace vk
