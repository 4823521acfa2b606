/*
 * Decides when the next-episode countdown starts and ends, whether a source failed to start or got
 * stuck, and how engine error texts are masked and classified. The countdown keeps only its phase
 * and remaining number; the caller runs the timer and passes in positions, the end and ticks.
 */
#include "playback/PlayerRules.h"

#include <algorithm>
#include <limits>
#include <QCoreApplication>
#include <QRegularExpression>

namespace quillar {

// With a duration of 2700 s, position 2693 does nothing and 2696 starts the count. After a Cancel
// there, 2692 stays dismissed, while 2680 arms it again.
NextEpisodeCountdown::Decision NextEpisodeCountdown::position(double position, double duration,
                                                              int countFrom)
{
    // Also covers a duration still reported as 0.
    if (duration <= kShortSourceSeconds) {
        return Decision::Nothing;
    }
    const double remaining = duration - position;
    if (remaining > kRearmBeyondSeconds) {
        if (m_phase == Phase::Dismissed) {
            m_phase = Phase::Armed; // moved away from the end: armed again
        }
        return Decision::Nothing;
    }
    // The Armed test keeps later updates from restarting a running count; a position at or past
    // the end is left to completed().
    if (remaining > 0 && remaining <= kStartWithinSeconds && m_phase == Phase::Armed) {
        return start(countFrom);
    }
    return Decision::Nothing;
}

NextEpisodeCountdown::Decision NextEpisodeCountdown::completed(int countFrom)
{
    return m_phase == Phase::Armed ? start(countFrom) : Decision::Nothing;
}

NextEpisodeCountdown::Decision NextEpisodeCountdown::tick()
{
    if (m_phase != Phase::Counting) {
        return Decision::Nothing;
    }
    // From 5, four ticks lead down to 1 and the fifth returns OpenNext. The phase stays Counting
    // then, so the caller has to stop its timer or the next tick returns OpenNext again.
    if (m_secondsLeft > 1) {
        --m_secondsLeft;
        return Decision::Nothing;
    }
    return Decision::OpenNext;
}

void NextEpisodeCountdown::dismiss()
{
    m_phase = Phase::Dismissed;
    m_secondsLeft = 0;
}

NextEpisodeCountdown::Decision NextEpisodeCountdown::start(int countFrom)
{
    m_phase = Phase::Counting;
    m_secondsLeft = countFrom;
    return Decision::StartCounting;
}

bool sourceDidNotStart(double position, double startedAt)
{
    if (position == 0) {
        return true;
    }
    // For a resume at 600 s, 600.5 still counts as not started and 600.6 as started.
    return startedAt > 0 && position <= startedAt + kResumeStartSlack;
}

bool playbackStalled(bool playing, bool completed, double position, double positionAtError)
{
    return playing && !completed && position <= positionAtError;
}

QString maskStreamUrls(const QString &text)
{
    // The match runs to the next white space, so punctuation attached to an address is masked with
    // it.
    static const QRegularExpression address(QStringLiteral("https?://\\S+"));
    QString masked = text;
    masked.replace(address, QStringLiteral("[stream]"));
    return masked;
}

// Both patterns must match: "hwdec init failed" does, while "network error" names no decoder.
bool needsSoftwareDecoder(const QString &text)
{
    static const QRegularExpression decoder(
        QStringLiteral("hardware|hwdec|d3d11va|dxva2|videotoolbox|video decoder"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression failure(QStringLiteral("fail|error|unsupported|not supported"),
                                            QRegularExpression::CaseInsensitiveOption);
    return decoder.match(text).hasMatch() && failure.match(text).hasMatch();
}

QString didNotStartText(std::chrono::milliseconds watchdog)
{
    // Rounding up turns 34500 ms into 35 s, so the text does not state less than the real wait.
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(watchdog).count();
    // One second has a message of its own, so English reads right without a translation file;
    // each message still has its plural forms for the languages that need them.
    const int n = static_cast<int>(std::min<qint64>(seconds, std::numeric_limits<int>::max()));
    if (n == 1) {
        return QCoreApplication::translate(
            "quillar::PlayerRules",
            "The source did not start within %n second. Retry or choose another source.", nullptr,
            n);
    }
    return QCoreApplication::translate(
        "quillar::PlayerRules",
        "The source did not start within %n seconds. Retry or choose another source.", nullptr, n);
}

} // namespace quillar
