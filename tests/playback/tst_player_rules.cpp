// The player's pure rules as tables: the next-episode countdown (armed, counting, dismissed,
// armed again), the start watchdog, the stall check, the "did not start" text, the error
// masking and the software-decoding rule.
#include "playback/PlayerRules.h"

#include <QtTest>

using namespace quillar;
using namespace std::chrono_literals;

namespace {

using Phase = NextEpisodeCountdown::Phase;
using Decision = NextEpisodeCountdown::Decision;
// Given to both completed() and position(). The rows below spell out its effects, such as 5 on the
// card and the fifth tick opening, so a new value here means new rows.
constexpr int kCountFrom = 5;

// Runs a script of events on a countdown: "p<position>" is a position update of a 40 s source
// (or "p<position>/<duration>"), "end" its completion, "tick" a tick, "cancel" the user's Cancel.
// Returns every decision, in order, as text.
QStringList run(NextEpisodeCountdown &countdown, const QStringList &events)
{
    QStringList out;
    auto name = [](Decision d) {
        switch (d) {
        case Decision::Nothing:
            return QStringLiteral("-");
        case Decision::StartCounting:
            return QStringLiteral("start");
        case Decision::OpenNext:
            return QStringLiteral("open");
        }
        // The switch has no default, which lets the compiler warn when a Decision is added without
        // a name. The empty text returned here matches no expected decision.
        return QString();
    };
    for (const QString &event : events) {
        if (event == QLatin1String("end")) {
            out << name(countdown.completed(kCountFrom));
        } else if (event == QLatin1String("tick")) {
            out << name(countdown.tick());
        } else if (event == QLatin1String("cancel")) {
            countdown.dismiss();
            // dismiss() returns no decision. The dash keeps one entry per event, so that events
            // and decisions line up by index.
            out << QStringLiteral("-");
        } else {
            const QStringList parts = event.mid(1).split(QLatin1Char('/'));
            const double position = parts.value(0).toDouble();
            const double duration = parts.size() > 1 ? parts.at(1).toDouble() : 40.0;
            out << name(countdown.position(position, duration, kCountFrom));
        }
    }
    return out;
}

} // namespace

class PlayerRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives a script, the decision expected for each event, and the phase and card number
    // left at the end. The number is 0 in the rows that do not end in counting.
    void countdown_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("decisions");
        QTest::addColumn<int>("phase"); // after the events
        QTest::addColumn<int>("shown"); // the number on the card

        const int armed = int(Phase::Armed);
        const int counting = int(Phase::Counting);
        const int dismissed = int(Phase::Dismissed);
        QTest::newRow("armed far from the end")
            << QStringList{"p20"} << QStringList{"-"} << armed << 0;
        // At 34.9 of 40 there are still 5.1 s left, just outside the window that opens at 5.
        QTest::newRow("between 10 and 5 s before the end nothing happens")
            << QStringList{"p30", "p34.9"} << QStringList{"-", "-"} << armed << 0;
        QTest::newRow("5 s before the end starts counting")
            << QStringList{"p35"} << QStringList{"start"} << counting << 5;
        // With 0 s left the position no longer starts the count. That is left to the completion
        // event, as a later row shows.
        QTest::newRow("at the very end the position does not start it")
            << QStringList{"p40"} << QStringList{"-"} << armed << 0;
        // While counting, neither a later position nor the completion has any effect. The number
        // stays at 5 because the ticks lower it, not the position.
        QTest::newRow("counting is not restarted")
            << QStringList{"p36", "p37", "end"} << QStringList{"start", "-", "-"} << counting << 5;
        // Four ticks take the number from 5 to 1. The fifth answers with the decision to open and
        // changes nothing else, so the phase is still counting and the card does not reach 0.
        QTest::newRow("ticks count down and the fifth opens")
            << QStringList{"p36", "tick", "tick", "tick", "tick", "tick"}
            << QStringList{"start", "-", "-", "-", "-", "open"} << counting << 1;
        QTest::newRow("completion starts counting")
            << QStringList{"end"} << QStringList{"start"} << counting << 5;
        // At 27 of 30 only 3 s are left, which would start the count in a 40 s source. A source
        // this short ignores the position and waits for its completion.
        QTest::newRow("a 30 s source counts only at its end")
            << QStringList{"p27/30", "end"} << QStringList{"-", "start"} << counting << 5;
        // A tick that arrives after the cancel must not open the next episode.
        QTest::newRow("cancel dismisses") << QStringList{"p36", "cancel", "tick"}
                                          << QStringList{"start", "-", "-"} << dismissed << 0;
        QTest::newRow("dismissed stays dismissed near the end and at completion")
            << QStringList{"p36", "cancel", "p38", "end"} << QStringList{"start", "-", "-", "-"}
            << dismissed << 0;
        // Exactly 10 s left is not enough to arm again; the position has to be further from the
        // end than that.
        QTest::newRow("dismissed stays dismissed 10 s before the end")
            << QStringList{"cancel", "p30"} << QStringList{"-", "-"} << dismissed << 0;
        // Position 20 leaves 20 s, more than 10, so the countdown is armed again. That step
        // reports nothing itself, and the following 36 starts a fresh count from 5.
        QTest::newRow("seeking back beyond 10 s arms again")
            << QStringList{"p36", "cancel", "p20", "p36"} << QStringList{"start", "-", "-", "start"}
            << counting << 5;
        // There are 25 s left, well over 10, yet the dismissal holds because of the source's
        // length.
        QTest::newRow("a short source is never armed again by its position")
            << QStringList{"cancel", "p5/30"} << QStringList{"-", "-"} << dismissed << 0;
    }
    void countdown()
    {
        QFETCH(QStringList, events);
        QFETCH(QStringList, decisions);
        QFETCH(int, phase);
        QFETCH(int, shown);
        NextEpisodeCountdown countdown;
        QCOMPARE(countdown.phase(), Phase::Armed);
        QCOMPARE(run(countdown, events), decisions);
        QCOMPARE(int(countdown.phase()), phase);
        QCOMPARE(countdown.secondsLeft(), shown);
    }

    // The rule differs with the starting point. From zero, even 0.001 s counts as started. A
    // resumed source must be clearly past its resume point: 0.04 s beyond it is still "did not
    // start", while 1 s beyond it is under way. The rows leave the exact limit between the two
    // open.
    void startWatchdog_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<double>("startedAt");
        QTest::addColumn<bool>("didNotStart");
        QTest::newRow("still at zero") << 0.0 << 0.0 << true;
        QTest::newRow("any progress") << 0.001 << 0.0 << false;
        QTest::newRow("well under way") << 12.0 << 0.0 << false;
        QTest::newRow("resumed, no position yet") << 0.0 << 30.0 << true;
        QTest::newRow("resumed, stuck at its start") << 30.0 << 30.0 << true;
        QTest::newRow("resumed, first picture just after") << 30.04 << 30.0 << true;
        // A seek can land on a keyframe ahead of the requested time, so a position that is above
        // zero but below the start is no sign of playback.
        QTest::newRow("resumed, keyframe before its start") << 28.0 << 30.0 << true;
        QTest::newRow("resumed, under way") << 31.0 << 30.0 << false;
    }
    void startWatchdog()
    {
        QFETCH(double, position);
        QFETCH(double, startedAt);
        QFETCH(bool, didNotStart);
        QCOMPARE(sourceDidNotStart(position, startedAt), didNotStart);
    }

    // A stall means that playback should be running but has not moved past the position noted at
    // the error. Standing still and going back both count, whereas a paused or completed source is
    // not stalled at the very same position.
    void stall_data()
    {
        QTest::addColumn<bool>("playing");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<double>("position");
        QTest::addColumn<bool>("stalled"); // the position at the error is 3 s
        QTest::newRow("playing, stuck") << true << false << 3.0 << true;
        QTest::newRow("playing, went back") << true << false << 2.0 << true;
        QTest::newRow("playing, advanced") << true << false << 3.5 << false;
        QTest::newRow("paused") << false << false << 3.0 << false;
        QTest::newRow("completed") << true << true << 3.0 << false;
    }
    void stall()
    {
        QFETCH(bool, playing);
        QFETCH(bool, completed);
        QFETCH(double, position);
        QFETCH(bool, stalled);
        // The first two arguments are both bool, so swapping them would compile without complaint.
        // The "paused" and "completed" rows would catch it.
        QCOMPARE(playbackStalled(playing, completed, position, 3.0), stalled);
    }

    // The text must name a decoder and also report a failure, in any letter case. The "hardware
    // without failure word" and "failure without decoder word" rows each have one half and must
    // stay false.
    void softwareDecoderRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("needed");
        QTest::newRow("VideoToolbox failed") << "VideoToolbox decoder failed" << true;
        QTest::newRow("any letter case") << "VIDEOTOOLBOX: FAILED to init" << true;
        QTest::newRow("hwdec error") << "hwdec: error creating device" << true;
        QTest::newRow("d3d11va unsupported") << "d3d11va format unsupported" << true;
        QTest::newRow("dxva2 not supported") << "DXVA2 profile not supported" << true;
        QTest::newRow("video decoder fail") << "Video decoder init fail" << true;
        QTest::newRow("hardware without failure word")
            << "Using hardware decoding (vaapi)" << false;
        QTest::newRow("failure without decoder word") << "Failed to open the stream" << false;
        QTest::newRow("empty") << "" << false;
    }
    void softwareDecoderRule()
    {
        QFETCH(QString, text);
        QFETCH(bool, needed);
        QCOMPARE(needsSoftwareDecoder(text), needed);
    }

    // The whole address up to the next space is replaced, so a token in its query, like "t=secret"
    // here, disappears with it. The words around it stay, and every address in the text is masked.
    void masking_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("masked");
        QTest::newRow("http up to the next space")
            << "cannot open http://127.0.0.1:9/a.m3u8?t=secret now"
            << "cannot open [stream] now";
        QTest::newRow("https, twice") << "https://a/x and https://b/y"
                                      << "[stream] and [stream]";
        QTest::newRow("no address") << "demux error"
                                    << "demux error";
    }
    void masking()
    {
        QFETCH(QString, text);
        QFETCH(QString, masked);
        QCOMPARE(maskStreamUrls(text), masked);
    }

    void didNotStartTexts_data()
    {
        QTest::addColumn<int>("milliseconds");
        QTest::addColumn<QString>("text");
        // A QString and not a plain literal, because the rows join it to a literal with "+", which
        // C++ does not allow between two literals.
        const QString tail = QStringLiteral(". Retry or choose another source.");
        QTest::newRow("35 s") << 35000 << "The source did not start within 35 seconds" + tail;
        // Cutting 350 ms down to whole seconds would say "0 seconds". The expected text has 1, and
        // the singular "second" with it.
        QTest::newRow("a part second counts as one")
            << 350 << "The source did not start within 1 second" + tail;
        QTest::newRow("90 s") << 90000 << "The source did not start within 90 seconds" + tail;
    }
    void didNotStartTexts()
    {
        QFETCH(int, milliseconds);
        QFETCH(QString, text);
        QCOMPARE(didNotStartText(std::chrono::milliseconds(milliseconds)), text);
    }
};

// The rules need neither a window nor a server, so the variant without a GUI is enough.
QTEST_GUILESS_MAIN(PlayerRulesTest)
#include "tst_player_rules.moc"
