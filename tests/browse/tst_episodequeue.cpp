// The queue of playable episodes built from a series' detail record, and its
// form between screens.
#include "playback/EpisodeQueue.h"
#include "service/HttpSupport.h"

#include <limits>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace quillar;

// Data columns store their values through the metatype system, so the list type carrying the
// expected ids is declared to it here. The macro specialises a Qt template and has to stay at
// global scope, outside the namespaces.
Q_DECLARE_METATYPE(QList<qint64>)

namespace {
// Reduces a queue to its ids in queue order, repeats included, so one comparison checks content,
// order and duplicates together.
QList<qint64> ids(const EpisodeQueue &queue)
{
    QList<qint64> list;
    for (const EpisodePlaybackItem &item : queue) {
        list.append(item.id);
    }
    return list;
}
} // namespace

class EpisodeQueueTest : public QObject
{
    Q_OBJECT

private slots:
    void queue_data()
    {
        QTest::addColumn<QByteArray>("detail");
        QTest::addColumn<QList<qint64>>("expected");

        QTest::newRow("no seasons") << QByteArray(R"({"id":5})") << QList<qint64>{};
        QTest::newRow("seasons null") << QByteArray(R"({"season_list":null})") << QList<qint64>{};
        QTest::newRow("only empty seasons")
            << QByteArray(R"({"season_list":[{"episodes":[]},{"name":"S2"}]})") << QList<qint64>{};
        QTest::newRow("null episodes do not stop the walk")
            << QByteArray(R"({"season_list":[{"episodes":null},
                 {"episodes":[{"id":7,"source_count":1}]}]})")
            << QList<qint64>{7};
        QTest::newRow("0, absent, null and negative counts are left out")
            << QByteArray(R"({"season_list":[{"episodes":[
                 {"id":1,"source_count":0},{"id":2},{"id":3,"source_count":null},
                 {"id":4,"source_count":-2},{"id":5,"source_count":"3"},{"id":6,"source_count":1}]}]})")
            << QList<qint64>{6};
        QTest::newRow("a fractional count above 0 plays")
            << QByteArray(R"({"season_list":[{"episodes":[{"id":8,"source_count":0.5}]}]})")
            << QList<qint64>{8};
        QTest::newRow("A 1, B 0, C 2 gives A, C") << QByteArray(R"({"season_list":[{"episodes":[
                 {"id":11,"source_count":1},{"id":12,"source_count":0},{"id":13,"source_count":2}]}]})")
                                                  << QList<qint64>{11, 13};
        QTest::newRow("seasons listed 2 then 1 keep that order") << QByteArray(R"({"season_list":[
                 {"season_number":2,"episodes":[{"id":21,"episode_number":1,"source_count":1},
                                                {"id":22,"episode_number":2,"source_count":1}]},
                 {"season_number":1,"episodes":[{"id":11,"episode_number":2,"source_count":1},
                                                {"id":10,"episode_number":1,"source_count":1}]}]})")
                                                                 << QList<qint64>{21, 22, 11, 10};
        QTest::newRow("id 12.0 is 12, fractions truncate toward zero")
            << QByteArray(R"({"season_list":[{"episodes":[
                 {"id":12.0,"source_count":1},{"id":12.9,"source_count":1},{"id":-3.7,"source_count":1}]}]})")
            << QList<qint64>{12, 12, -3};
        QTest::newRow("missing, null or text ids are skipped")
            << QByteArray(R"({"season_list":[{"episodes":[
                 {"source_count":1},{"id":null,"source_count":1},{"id":"40","source_count":1},
                 {"id":41,"source_count":1}]}]})")
            << QList<qint64>{41};
        QTest::newRow("an episode listed twice is queued twice")
            << QByteArray(
                   R"({"season_list":[{"episodes":[{"id":5,"source_count":1},{"id":5,"source_count":1}]}]})")
            << QList<qint64>{5, 5};
        QTest::newRow("ids beyond 2^53 stay exact")
            << QByteArray(
                   R"({"season_list":[{"episodes":[{"id":9007199254740993,"source_count":1}]}]})")
            << QList<qint64>{9007199254740993LL};
        // Beyond 64 bits an id names no episode the service can have: such episodes are left
        // out, not folded onto the nearest 64-bit id (which would alias them all).
        QTest::newRow("ids beyond 64 bits are skipped")
            << QByteArray(R"({"season_list":[{"episodes":[
                 {"id":-92233720368547758000719986,"source_count":1},
                 {"id":9223372036854775808,"source_count":1},
                 {"id":1e300,"source_count":1},
                 {"id":-9223372036854775808,"source_count":1},
                 {"id":9223372036854775000,"source_count":1}]}]})")
            << QList<qint64>{std::numeric_limits<qint64>::min(), 9223372036854775000LL};
        QTest::newRow("wrong shapes give nothing")
            << QByteArray(
                   R"({"season_list":{"episodes":[]},"episodes":[{"id":1,"source_count":1}]})")
            << QList<qint64>{};
    }
    void queue()
    {
        QFETCH(QByteArray, detail);
        QFETCH(QList<qint64>, expected);
        QJsonParseError error{};
        const QJsonObject object = QJsonDocument::fromJson(detail, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(ids(playableEpisodeQueue(object)), expected);
    }

    void travelsAsIds_data()
    {
        QTest::addColumn<QVariantList>("value");
        QTest::addColumn<QList<qint64>>("expected");
        QTest::newRow("integers") << QVariantList{qint64(10001), 10003, qint64(10001)}
                                  << QList<qint64>{10001, 10003, 10001};
        // Numbers that went through QML come back as doubles.
        QTest::newRow("doubles") << QVariantList{10001.0, 7.9} << QList<qint64>{10001, 7};
        QTest::newRow("non-numbers are dropped")
            << QVariantList{QString("12"), QVariant(), 4} << QList<qint64>{4};
        // A double beyond 64 bits names no episode: it is left out rather than stand in
        // for the nearest 64-bit id (all of them would alias one); so are infinities and NaN.
        QTest::newRow("doubles beyond 64 bits are left out")
            << QVariantList{1e300, -1e300, 9.3e18, 9223372036854775808.0, qInf(), qQNaN(), 3}
            << QList<qint64>{3};
        QTest::newRow("unsigned beyond 63 bits are left out")
            << QVariantList{qulonglong(9223372036854775808ULL), qulonglong(5)} << QList<qint64>{5};
        QTest::newRow("maps with text ids")
            << QVariantList{QVariantMap{{"id", "9007199254740993"}, {"title", "Pilot"}},
                            QVariantMap{{"id", "-4"}},
                            QVariantMap{{"id", "99999999999999999999"}, {"title", "Too big"}},
                            QVariantMap{{"id", "x"}}, QVariantMap{{"title", "No id"}}}
            << QList<qint64>{9007199254740993LL, -4};
    }
    void travelsAsIds()
    {
        QFETCH(QVariantList, value);
        QFETCH(QList<qint64>, expected);
        QCOMPARE(ids(episodeQueueFromVariant(value)), expected);
        const EpisodeQueue queue = episodeQueueFromVariant(value);
        QCOMPARE(episodeQueueFromVariant(episodeQueueToVariant(queue)), queue);
    }

    // The trip between screens keeps what the player screen uses: the ids and the titles,
    // also for the queue of the saved failing input and for titles that are no text.
    void tripKeepsIdsAndTitles_data()
    {
        QTest::addColumn<QByteArray>("detail");
        QTest::addColumn<int>("size");
        QTest::newRow("titles") << QByteArray(R"({"season_list":[{"episodes":[
                 {"id":1,"title":"Pilot","source_count":1},{"id":2,"source_count":1},
                 {"id":9007199254740993,"title":11,"source_count":1},
                 {"id":3,"title":"","source_count":1}]}]})")
                                << 4;
        QFile saved(QFINDTESTDATA("../../fuzz/corpus/episode_queue/episode_queue-1.json"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // Every id there lies beyond 64 bits (one entry with a title among them): nothing plays.
        QTest::newRow("saved fuzz input") << saved.readAll() << 0;
    }
    void tripKeepsIdsAndTitles()
    {
        QFETCH(QByteArray, detail);
        QFETCH(int, size);
        // Read as the fuzz target reads its inputs.
        const std::optional<QJsonValue> value = http::parseJson(QString::fromUtf8(detail));
        QVERIFY(value && value->isObject());
        const EpisodeQueue queue = playableEpisodeQueue(value->toObject());
        QCOMPARE(queue.size(), size);
        const QVariantList travelled = episodeQueueToVariant(queue);
        for (const QVariant &entry : travelled) {
            // No id travels as a number, which would lose digits beyond 2^53 in a view.
            QCOMPARE(entry.toMap().value("id").typeId(), int(QMetaType::QString));
        }
        QCOMPARE(episodeQueueFromVariant(travelled), queue);
    }
};

// Runs without a display, on a core application. The moc output is included below because a class
// with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(EpisodeQueueTest)
#include "tst_episodequeue.moc"
