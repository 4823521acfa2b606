#pragma once

// The player's timing rules as pure decisions: positions, durations and times in, a decision
// out. The screen state owns the timers and the engine and acts on what these say.

#include <chrono>
#include <QString>

namespace quillar {

// The automatic move to the next episode of a series, from the engine's position updates and
// its end, with the user's Cancel.
//
//   armed     -> counting   the position is 5 s or less before the end (of a source longer than
//                           30 s), or the source completes
//   counting  -> (opens)    the last tick
//   counting  -> dismissed  Cancel
//   dismissed -> armed      the position is more than 10 s before the end again (a seek back)
class NextEpisodeCountdown
{
public:
    // Sources this long or shorter only count down when they complete.
    static constexpr double kShortSourceSeconds = 30;
    // Within this many seconds of the end the countdown starts.
    static constexpr double kStartWithinSeconds = 5;
    // Further than this from the end, a dismissed countdown is armed again.
    static constexpr double kRearmBeyondSeconds = 10;

    enum class Phase
    {
        Armed,
        Counting,
        Dismissed
    };
    enum class Decision
    {
        Nothing,
        StartCounting, // show the card and start ticking
        OpenNext       // the countdown has run out
    };

    [[nodiscard]] Phase phase() const { return m_phase; }
    // The number the card shows; 0 when no countdown is shown.
    [[nodiscard]] int secondsLeft() const { return m_secondsLeft; }

    // A position update of a source of `duration` seconds.
    Decision position(double position, double duration, int countFrom);
    // The source has reached its end.
    Decision completed(int countFrom);
    // One tick of the running countdown.
    Decision tick();
    // The user's Cancel (also used when the next episode opens).
    void dismiss();

private:
    Decision start(int countFrom);

    Phase m_phase = Phase::Armed;
    int m_secondsLeft = 0;
};

// The start watchdog: a source whose position has not moved from where playback started when
// the watchdog runs out did not start (paused or not). From the beginning that is a position
// still exactly zero; a source opened at `startedAt` seconds (a resume) has not started while
// no position is known (0) or it is at most kResumeStartSlack beyond `startedAt` (its first
// picture may lie a few frames after the asked position).
inline constexpr double kResumeStartSlack = 0.5;
[[nodiscard]] bool sourceDidNotStart(double position, double startedAt = 0);

// The stall check after an engine error: only a source that is playing, has not completed and
// has not moved beyond the position noted at the error is stuck.
[[nodiscard]] bool playbackStalled(bool playing, bool completed, double position,
                                   double positionAtError);

// An engine error text with every http or https address replaced by "[stream]": only this
// text is tested or shown.
[[nodiscard]] QString maskStreamUrls(const QString &text);

// Whether an engine error says that hardware decoding failed, so the source should be reopened
// with software decoding: it names a hardware decoder and a failure, in any letter case.
[[nodiscard]] bool needsSoftwareDecoder(const QString &text);

// "The source did not start within 35 seconds. …" for the configured watchdog time, in whole
// seconds (rounded up).
[[nodiscard]] QString didNotStartText(std::chrono::milliseconds watchdog);

} // namespace quillar
