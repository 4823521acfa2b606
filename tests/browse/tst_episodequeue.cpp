// The queue of playable episodes built from a series' detail record, and its
// form between screens.
#include "playback/EpisodeQueue.h"

#include <limits>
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

// Feeds literal JSON or variant lists to the queue functions and compares the resulting ids. Rows
// share no state, so they can be added or reordered freely. Qt Test pairs a test with its rows by
// name, so a renamed slot needs its _data twin renamed too.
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
        // A count given as text does not qualify either: id 5 has "3" and is dropped, which leaves
        // id 6.
        QTest::newRow("0, absent, null and negative counts are left out")
            << QByteArray(R"({"season_list":[{"episodes":[
                 {"id":1,"source_count":0},{"id":2},{"id":3,"source_count":null},
                 {"id":4,"source_count":-2},{"id":5,"source_count":"3"},{"id":6,"source_count":1}]}]})")
            << QList<qint64>{6};
        // The count is compared as a number, not as an integer: 0.5 cut to an int would be 0 and
        // the episode would vanish.
        QTest::newRow("a fractional count above 0 plays")
            << QByteArray(R"({"season_list":[{"episodes":[{"id":8,"source_count":0.5}]}]})")
            << QList<qint64>{8};
        QTest::newRow("A 1, B 0, C 2 gives A, C") << QByteArray(R"({"season_list":[{"episodes":[
                 {"id":11,"source_count":1},{"id":12,"source_count":0},{"id":13,"source_count":2}]}]})")
                                                  << QList<qint64>{11, 13};
        // Order comes from the arrays alone. Sorting by season_number and episode_number would
        // give 10, 11, 21, 22 instead.
        QTest::newRow("seasons listed 2 then 1 keep that order") << QByteArray(R"({"season_list":[
                 {"season_number":2,"episodes":[{"id":21,"episode_number":1,"source_count":1},
                                                {"id":22,"episode_number":2,"source_count":1}]},
                 {"season_number":1,"episodes":[{"id":11,"episode_number":2,"source_count":1},
                                                {"id":10,"episode_number":1,"source_count":1}]}]})")
                                                                 << QList<qint64>{21, 22, 11, 10};
        // 12.9 does not round up to 13 and -3.7 does not floor to -4. Negative ids are kept, and
        // so are the two episodes that both end up as 12.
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
        // 2^53 + 1 has no exact double; read through one, this id would become 9007199254740992
        // and name another episode.
        QTest::newRow("ids beyond 2^53 stay exact")
            << QByteArray(
                   R"({"season_list":[{"episodes":[{"id":9007199254740993,"source_count":1}]}]})")
            << QList<qint64>{9007199254740993LL};
        // An object where the season array belongs is not searched, and episodes at the top level
        // are not picked up in its place.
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
        // Malformed JSON also yields an empty object, so without this check a typo in a row that
        // expects no ids would pass unnoticed.
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(ids(playableEpisodeQueue(object)), expected);
    }

    void travelsAsIds_data()
    {
        QTest::addColumn<QVariantList>("value");
        QTest::addColumn<QList<qint64>>("expected");
        // The middle value is a plain int between two qint64, so both integer widths have to be
        // accepted.
        QTest::newRow("integers") << QVariantList{qint64(10001), 10003, qint64(10001)}
                                  << QList<qint64>{10001, 10003, 10001};
        // Numbers that went through QML come back as doubles.
        QTest::newRow("doubles") << QVariantList{10001.0, 7.9} << QList<qint64>{10001, 7};
        // QVariant could convert the text "12" to a number, so the filter has to look at the
        // stored type and not at whether a conversion succeeds.
        QTest::newRow("non-numbers are dropped")
            << QVariantList{QString("12"), QVariant(), 4} << QList<qint64>{4};
        // A double beyond 64 bits has no id of its own: it keeps the nearest one
        // rather than overflow the conversion; infinities and NaN are left out.
        QTest::newRow("doubles beyond 64 bits saturate")
            << QVariantList{1e300, -1e300, 9.3e18, qInf(), qQNaN()}
            << QList<qint64>{std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min(),
                             std::numeric_limits<qint64>::max()};
    }
    void travelsAsIds()
    {
        QFETCH(QVariantList, value);
        QFETCH(QList<qint64>, expected);
        QCOMPARE(ids(episodeQueueFromVariant(value)), expected);
        const EpisodeQueue queue = episodeQueueFromVariant(value);
        // The round trip starts from the converted queue, not from the raw value, because inputs
        // such as 7.9 or text have already been truncated or dropped by then.
        QCOMPARE(episodeQueueFromVariant(episodeQueueToVariant(queue)), queue);
    }
};

// Runs without a display, on a core application. The moc output is included below because a class
// with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(EpisodeQueueTest)
#include "tst_episodequeue.moc"
