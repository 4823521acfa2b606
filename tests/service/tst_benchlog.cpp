// The benchmark instants: silent unless their category is on, one parseable line each with the
// monotonic time and the process's CPU time, "once" instants written only once, and a count of
// every instant written, from any thread.
#include "platform/BenchLog.h"

#include <ctime>
#include <mutex>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStringList>
#include <QtTest>
#include <thread>

using namespace quillar;

namespace {

// Holds the lines of the running test alone, because init() empties it. The sizes and indexes
// checked below rely on that. Nothing here resets the counts kept by bench itself, so each test
// uses instant names of its own.
QStringList captured;
std::mutex capturing;

void capture(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    // Qt calls the handler on the thread that logs, so the last test appends from two threads at
    // once. QStringList is not protected against that.
    std::lock_guard lock(capturing);
    // The category goes in front so that a test can also check where a line came from: the pattern
    // below expects "quillar.bench: " first.
    captured << QString::fromLatin1(context.category) + QStringLiteral(": ") + message;
}

double monotonicNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Seconds as a double, to compare directly with the at= figure: 12 s and 500000000 ns give
    // 12.5.
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

} // namespace

class TestBenchLog : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        captured.clear();
        qInstallMessageHandler(capture);
    }

    void cleanup()
    {
        qInstallMessageHandler(nullptr);
        // Filter rules apply to the whole process, so a rule left behind would keep the category
        // on in the next test.
        QLoggingCategory::setFilterRules(QString());
    }

    void silentByDefault()
    {
        QVERIFY(!bench::enabled());
        bench::mark("nothing");
        bench::markOnce("nothing either");
        QCOMPARE(captured, QStringList());
        // An instant held back by its category is not counted either.
        QCOMPARE(bench::count("nothing"), 0);
        QCOMPARE(bench::count("nothing either"), 0);
    }

    void markWritesTimeAndCpu()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("quillar.bench.info=true"));
        QVERIFY(bench::enabled());
        // Some CPU time of our own, so the figure cannot be zero.
        volatile double sink = 0;
        // The volatile sink obliges the compiler to keep the loop.
        for (int i = 0; i < 5'000'000; ++i) {
            sink = sink + i * 0.5;
        }
        const double before = monotonicNow();
        bench::mark("first home frame");
        const double after = monotonicNow();
        QCOMPARE(captured.size(), 1);
        static const QRegularExpression line(
            QStringLiteral("^quillar\\.bench: mark (.+) at=([0-9.]+) cpu=([0-9.]+)$"));
        const QRegularExpressionMatch m = line.match(captured.first());
        QVERIFY2(m.hasMatch(), qPrintable(captured.first()));
        QCOMPARE(m.captured(1), QStringLiteral("first home frame"));
        const double at = m.captured(2).toDouble();
        // The written time must fall between the two readings; the microsecond on each side
        // absorbs rounding in the printed figure.
        QVERIFY2(at >= before - 1e-6 && at <= after + 1e-6, qPrintable(captured.first()));
        QVERIFY2(m.captured(3).toDouble() > 0, qPrintable(captured.first()));
    }

    void markOnceWritesOnlyTheFirst()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("quillar.bench.info=true"));
        bench::markOnce("first video frame");
        bench::markOnce("first video frame");
        bench::markOnce("another instant");
        // A plain mark is written even though markOnce has used the name, which makes three lines
        // out of four calls.
        bench::mark("first video frame");
        QCOMPARE(captured.size(), 3);
        QVERIFY(captured.at(0).contains(QStringLiteral("mark first video frame at=")));
        QVERIFY(captured.at(1).contains(QStringLiteral("mark another instant at=")));
        QVERIFY(captured.at(2).contains(QStringLiteral("mark first video frame at=")));
    }

    void countFollowsWhatIsWritten()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("quillar.bench.info=true"));
        bench::mark("key received");
        bench::mark("key received");
        bench::markOnce("counted once");
        bench::markOnce("counted once");
        QCOMPARE(bench::count("key received"), 2);
        QCOMPARE(bench::count("counted once"), 1);
        QCOMPARE(bench::count("never written"), 0);
        // Video frames are written on the render thread and counted on the UI thread.
        std::thread renderer([] {
            for (int i = 0; i < 50; ++i) {
                bench::mark("frame from a thread");
            }
        });
        for (int i = 0; i < 50; ++i) {
            bench::mark("frame from a thread");
        }
        // Joining first means that both threads have finished writing before the count and the
        // unlocked list are read.
        renderer.join();
        QCOMPARE(bench::count("frame from a thread"), 100);
        // 2 marks, 1 "once" instant and 100 frames make 103 lines.
        QCOMPARE(captured.size(), 103);
    }
};

QTEST_GUILESS_MAIN(TestBenchLog)
#include "tst_benchlog.moc"
