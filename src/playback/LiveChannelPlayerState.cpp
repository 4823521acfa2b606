/*
 * Plays one live channel at a time and lets the user zap through the channels of its country.
 * start() puts the given channel in place and sets two coroutines going: one asks for the stream
 * address, the other fetches the country's list page by page. Buttons, keys, the sheet and retries
 * meet in change(), which clears the last result and hands over to requestPlayback(); that ends by
 * storing either an address or an error. What the screen reads is worked out from these fields on
 * demand, so changed() has to follow when they change. Both coroutines hold a QPointer, because
 * the object may be destroyed while they wait.
 */
#include "playback/LiveChannelPlayerState.h"

#include "platform/BenchLog.h"
#include "platform/Log.h"
#include "platform/Navigator.h"
#include "platform/Timings.h"
#include "playback/PlaybackSession.h"
#include "service/Api.h"
#include "service/Errors.h"
#include "service/Json.h"

#include <QJsonArray>
#include <QKeyEvent>
#include <QPointer>
#include <QUrl>

namespace quillar {

namespace {

// Only marked for translation here; tr() looks the text up when the error is thrown.
const char *const kNoAddress = QT_TRANSLATE_NOOP("quillar::LiveChannelPlayerState",
                                                 "The server returned an invalid response.");

QString field(const QJsonObject &record, const char *key)
{
    return json::text(record.value(QLatin1String(key)));
}

// The percent-encoded form is plain ASCII, so reading it as Latin-1 loses nothing. A slash in the
// text becomes %2F and so cannot start a new path segment.
QString uriComponent(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// POST "/live-tv/<id>/playback", the id percent-encoded as a URI component.
QString playbackPath(const QJsonObject &channel)
{
    return QStringLiteral("/live-tv/") + uriComponent(field(channel, "id")) +
           QStringLiteral("/playback");
}

// GET "/live-tv?country=<code>&per_page=60&page=", the code percent-encoded; the page follows.
QString listPathPrefix(const QJsonObject &channel)
{
    // arg() applies to the last literal alone, before the joining, so percent signs in the encoded
    // country code are not taken for placeholders.
    return QStringLiteral("/live-tv?country=") + uriComponent(field(channel, "country_code")) +
           QStringLiteral("&per_page=%1&page=").arg(LiveChannelPlayerState::kPerPage);
}

JsonFields playbackBody()
{
    return {{QStringLiteral("stream_index"), QJsonValue(0)}};
}

// Compares the JSON values as they are: an id given as a number does not match the same digits
// given as a string. Two records without an id count as the same channel.
bool sameChannel(const QJsonObject &a, const QJsonObject &b)
{
    return a.value(QLatin1String("id")) == b.value(QLatin1String("id"));
}

} // namespace

LiveChannelPlayerState::LiveChannelPlayerState(QObject *parent) : QObject(parent)
{
    m_bannerTimer.setObjectName(QStringLiteral("channel-banner"));
    m_bannerTimer.setSingleShot(true);
    connect(&m_bannerTimer, &QTimer::timeout, this, [this] {
        m_bannerShown = false;
        Q_EMIT changed();
    });
}

LiveChannelPlayerState::~LiveChannelPlayerState()
{
    // Zero means start() never registered a handler. The handler captures this, so it has to be
    // removed before the object is gone.
    if (m_keyHandler != 0) {
        KeyRouter::instance()->remove(m_keyHandler);
    }
}

// Only stores the channel. start() reads it once, so setting another one afterwards does not
// change what plays.
void LiveChannelPlayerState::setChannel(const LiveChannel &channel)
{
    if (m_channel == channel) {
        return;
    }
    m_channel = channel;
    Q_EMIT channelChanged();
}

// --- what the screen shows ---

LiveChannelPlayerState::Status LiveChannelPlayerState::status() const
{
    // The address decides first, then the error. change() empties both, so the status falls back
    // to Opening until the reply fills one of them.
    if (!m_streamUrl.isEmpty()) {
        return Status::Playing;
    }
    return m_error.isEmpty() ? Status::Opening : Status::Failed;
}

QString LiveChannelPlayerState::selectedId() const
{
    return field(m_selected, "id");
}

QString LiveChannelPlayerState::selectedName() const
{
    return field(m_selected, "name");
}

QString LiveChannelPlayerState::selectedLogo() const
{
    return field(m_selected, "logo_url");
}

// Searches the sheet's own copy of the list, not m_channels, so the index fits the rows shown.
int LiveChannelPlayerState::sheetSelectedRow() const
{
    for (qsizetype i = 0; i < m_sheetChannels.size(); ++i) {
        if (sameChannel(m_sheetChannels.at(i), m_selected)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

PlayerRequest LiveChannelPlayerState::playerRequest() const
{
    if (m_streamUrl.isEmpty()) {
        return {};
    }
    // An address given as a path is completed with the service's origin here; m_streamUrl keeps
    // the service's own text.
    return PlayerRequest::live(absolutePlaybackUrl(m_streamUrl));
}

// The id is part of the key so that two channels sharing one address still get separate player
// screens. Channel 42 at "/s/a" gives "42-/s/a".
QString LiveChannelPlayerState::playerKey() const
{
    if (m_streamUrl.isEmpty()) {
        return {};
    }
    return selectedId() + QLatin1Char('-') + m_streamUrl;
}

// change() clears the address, so the list is empty between two streams and the old player screen
// goes even when a retry brings back the same key.
QStringList LiveChannelPlayerState::playerKeys() const
{
    const QString key = playerKey();
    return key.isEmpty() ? QStringList() : QStringList{key};
}

QVariantList LiveChannelPlayerState::sheetRows() const
{
    QVariantList rows;
    rows.reserve(m_sheetChannels.size());
    for (const QJsonObject &channel : m_sheetChannels) {
        rows.append(QVariantMap{{QStringLiteral("id"), field(channel, "id")},
                                {QStringLiteral("name"), field(channel, "name")},
                                {QStringLiteral("logoUrl"), field(channel, "logo_url")}});
    }
    return rows;
}

QString LiveChannelPlayerState::sheetTitle() const
{
    //: %1 is the name of a country.
    return tr("%1 channels").arg(field(m_selected, "country_name"));
}

QString LiveChannelPlayerState::sheetSubtitle()
{
    return tr("Channel +/− or Page Up/Down");
}

// --- starting, changing and stepping ---

void LiveChannelPlayerState::start()
{
    if (m_started) {
        return;
    }
    m_started = true;
    m_selected = m_channel.record;
    // Until the first page arrives the list holds just the starting channel, so a step wraps round
    // to that same channel.
    m_channels = {m_channel.record};
    Q_EMIT channelsChanged();
    change(m_channel.record);
    loadCountry();
    m_keyHandler = KeyRouter::instance()->add([this](QKeyEvent *event) { return remote(event); });
}

void LiveChannelPlayerState::change(const QJsonObject &channel)
{
    if (m_busy) {
        return;
    }
    // One change: the player screen goes (its stream stops) and the progress shows.
    m_busy = true;
    m_error.clear();
    m_streamUrl.clear();
    m_selected = channel;
    // The new channel's name shows for a while, so a user zapping with the keys sees where.
    m_bannerShown = true;
    // Starting a running timer restarts it, so during quick zapping the banner stays until the
    // full time has passed since the last change.
    m_bannerTimer.start(timings().channelBanner);
    // m_busy is already set when this signal goes out, so a listener that calls change() from it
    // is turned away.
    Q_EMIT changed();
    requestPlayback(channel);
}

// change() does not await the returned task, so failures have to be turned into m_error here; no
// caller would see the exception.
QCoro::Task<> LiveChannelPlayerState::requestPlayback(QJsonObject channel)
{
    QPointer self(this);
    // Built outside the awaiting expression: GCC 12 miscompiles some temporaries there.
    const QString path = playbackPath(channel);
    JsonFields body = playbackBody();
    try {
        const QJsonValue reply = co_await Api::post(path, std::move(body));
        if (!self) {
            co_return;
        }
        const QString address = json::text(reply[QLatin1String("playback_url")]);
        if (address.isEmpty()) {
            // Thrown inside the try so that a reply without an address ends in the same handler as
            // a failed request.
            throw ApiError(tr(kNoAddress));
        }
        bench::mark("address received");
        self->m_streamUrl = address;
        // Released before changed() goes out, so a listener can already ask for the next change.
        self->m_busy = false;
        Q_EMIT self->changed();
        bench::mark("player screen made");
    } catch (const std::exception &e) {
        if (self) {
            qCInfo(lcPlayback) << "The channel's address was not given:" << errorText(e);
            self->m_error = errorText(e);
            self->m_busy = false;
            Q_EMIT self->changed();
        }
    }
}

void LiveChannelPlayerState::step(int delta)
{
    if (m_channels.isEmpty() || m_busy) {
        return;
    }
    const auto count = m_channels.size();
    qsizetype at = -1;
    for (qsizetype i = 0; i < count; ++i) {
        if (sameChannel(m_channels.at(i), m_selected)) {
            at = i;
            break;
        }
    }
    // In C++ the remainder of a negative number is negative or zero, hence the added count. With 5
    // channels, a step back from index 0 gives (-1 % 5 + 5) % 5 = 4, and a step forward from index
    // 4 gives 0. When the selected channel is not in the list, at stays -1 and a step forward
    // lands on index 0.
    const qsizetype target = ((at + delta) % count + count) % count;
    change(m_channels.at(target));
}

bool LiveChannelPlayerState::remote(QKeyEvent *event)
{
    if (event->type() != QEvent::KeyPress || event->isAutoRepeat()) {
        return false;
    }
    switch (event->key()) {
    case Qt::Key_ChannelUp:
    case Qt::Key_PageUp:
        bench::mark("key received");
        step(+1);
        // Reported as handled even when step() did nothing because a request was in flight.
        return true;
    case Qt::Key_ChannelDown:
    case Qt::Key_PageDown:
        bench::mark("key received");
        step(-1);
        return true;
    default:
        return false;
    }
}

// --- the country's channels ---

QCoro::Task<> LiveChannelPlayerState::loadCountry()
{
    QPointer self(this);
    // Taken once, before the first wait, so zapping meanwhile cannot mix in another country's
    // pages.
    const QString prefix = listPathPrefix(m_selected);
    QList<QJsonObject> loaded;
    qint64 pages = 1;
    // One page after the other, never two at once; a failure ends the loading quietly with
    // the channels loaded so far.
    for (qint64 page = 1; page <= pages; ++page) {
        QJsonValue reply;
        try {
            QString path = prefix + QString::number(page);
            reply = co_await Api::get(std::move(path));
        } catch (const std::exception &e) {
            qCDebug(lcPlayback) << "The channel list stopped at page" << page << ":"
                                << errorText(e);
            co_return;
        }
        if (!self) {
            co_return;
        }
        const QJsonValue data = reply[QLatin1String("data")];
        if (!data.isArray()) {
            qCDebug(lcPlayback) << "The channel list stopped at page" << page << ": no list";
            co_return;
        }
        for (const QJsonValue &entry : data.toArray()) {
            if (entry.isObject()) {
                loaded.append(entry.toObject());
            }
        }
        // Read again from each reply: a total of 3 on page 1 leads on to pages 2 and 3, while a
        // reply without a whole number here ends the loop after its page.
        pages = json::wholeNumber(reply[QLatin1String("total_pages")]).value_or(1);
        // The first page replaces the one-entry list from start(), and later pages lengthen it.
        // The selected channel may be missing until its page has come, which step() allows for.
        self->m_channels = loaded;
        Q_EMIT self->channelsChanged();
    }
}

// --- the channel-list sheet ---

void LiveChannelPlayerState::showPlaylist()
{
    // A copy, so pages that arrive while the sheet is open do not change its rows. Calling this
    // with the sheet already open refreshes the rows without a second open signal.
    m_sheetChannels = m_channels;
    Q_EMIT sheetRowsChanged();
    if (!m_sheetOpen) {
        m_sheetOpen = true;
        Q_EMIT sheetOpenChanged();
    }
}

void LiveChannelPlayerState::closePlaylist()
{
    if (!m_sheetOpen) {
        return;
    }
    m_sheetOpen = false;
    Q_EMIT sheetOpenChanged();
}

void LiveChannelPlayerState::chooseRow(int index)
{
    if (index < 0 || index >= m_sheetChannels.size()) {
        return;
    }
    // Copied before closePlaylist() sends its signal, since a listener could refill the sheet's
    // list. With a request in flight the sheet still closes, but the change is dropped.
    const QJsonObject channel = m_sheetChannels.at(index);
    closePlaylist();
    change(channel);
}

void LiveChannelPlayerState::close()
{
    if (Navigator *navigator = Navigator::instance()) {
        navigator->pop(this);
    }
}

} // namespace quillar
