#pragma once

#include "platform/KeyRouter.h"
#include "playback/LiveChannel.h"
#include "playback/PlayerRequest.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

class QKeyEvent;

namespace quillar {

// The state of the live channel player: the channel played, the channels of its country (loaded
// page by page while it plays), the address of the selected channel's stream and the failure of
// its last request. Zapping (the buttons, the channel-list sheet, Retry and the Channel Up/Down
// and Page Up/Down keys) goes through change(): at most one playback request is in flight, and a
// change asked for meanwhile is dropped, not queued.
//
// Starts when the component is complete (start() for C++ users): asks for the starting channel's
// address, loads the country's channel list and listens to the app's keys until it is destroyed.
class LiveChannelPlayerState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // The channel to start with; set once, before the state starts.
    Q_PROPERTY(quillar::LiveChannel channel READ channel WRITE setChannel NOTIFY channelChanged)

    Q_PROPERTY(Status status READ status NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // The selected channel's stream address as the service gave it; empty until known.
    Q_PROPERTY(QString streamUrl READ streamUrl NOTIFY changed)
    Q_PROPERTY(QString selectedId READ selectedId NOTIFY changed)
    Q_PROPERTY(QString selectedName READ selectedName NOTIFY changed)
    Q_PROPERTY(QString selectedLogo READ selectedLogo NOTIFY changed)
    // For a while after each change of channel the screen names the channel.
    Q_PROPERTY(bool bannerShown READ bannerShown NOTIFY changed)
    // The embedded player screen: what it plays, and its identity ("<channel id>-<address>").
    // While an address is known `playerKeys` holds that one key, otherwise none; a new key
    // makes a new player screen, and the old one goes with its stream.
    Q_PROPERTY(quillar::PlayerRequest playerRequest READ playerRequest NOTIFY changed)
    Q_PROPERTY(QStringList playerKeys READ playerKeys NOTIFY changed)

    Q_PROPERTY(int channelCount READ channelCount NOTIFY channelsChanged)

    // The channel-list sheet: whether it is open, its heading, and its rows (maps with id, name
    // and logoUrl), the channels known when it opened.
    Q_PROPERTY(bool sheetOpen READ sheetOpen NOTIFY sheetOpenChanged)
    Q_PROPERTY(QVariantList sheetRows READ sheetRows NOTIFY sheetRowsChanged)
    Q_PROPERTY(QString sheetTitle READ sheetTitle NOTIFY changed)
    Q_PROPERTY(QString sheetSubtitle READ sheetSubtitle CONSTANT)
    // The sheet's row of the selected channel (where the sheet opens), -1 when it has none.
    Q_PROPERTY(int sheetSelectedRow READ sheetSelectedRow NOTIFY changed)

public:
    // Opening: a playback request is in flight. Playing: the address is known. Failed: the last
    // request failed (error says why).
    enum class Status
    {
        Opening,
        Playing,
        Failed
    };
    Q_ENUM(Status)

    static constexpr int kPerPage = 60;

    explicit LiveChannelPlayerState(QObject *parent = nullptr);
    // Stops listening to keys. Requests still in flight are left to finish; their results are
    // dropped.
    ~LiveChannelPlayerState() override;

    [[nodiscard]] LiveChannel channel() const { return m_channel; }
    void setChannel(const LiveChannel &channel);

    [[nodiscard]] Status status() const;
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] QString error() const { return m_error; }
    [[nodiscard]] QString streamUrl() const { return m_streamUrl; }
    [[nodiscard]] const QJsonObject &selected() const { return m_selected; }
    [[nodiscard]] QString selectedId() const;
    [[nodiscard]] QString selectedName() const;
    [[nodiscard]] QString selectedLogo() const;
    [[nodiscard]] bool bannerShown() const { return m_bannerShown; }
    [[nodiscard]] PlayerRequest playerRequest() const;
    [[nodiscard]] QString playerKey() const;
    [[nodiscard]] QStringList playerKeys() const;

    [[nodiscard]] const QList<QJsonObject> &channels() const { return m_channels; }
    [[nodiscard]] int channelCount() const { return static_cast<int>(m_channels.size()); }

    [[nodiscard]] bool sheetOpen() const { return m_sheetOpen; }
    [[nodiscard]] QVariantList sheetRows() const;
    [[nodiscard]] const QList<QJsonObject> &sheetChannels() const { return m_sheetChannels; }
    [[nodiscard]] QString sheetTitle() const;
    [[nodiscard]] static QString sheetSubtitle();
    [[nodiscard]] int sheetSelectedRow() const;

    // Selects the starting channel, asks for its address, starts loading the country's
    // channels and starts listening to keys; once only.
    void start();
    void classBegin() override {}
    void componentComplete() override { start(); }

    // Selects `channel` and asks for its address; does nothing while a request is in flight.
    void change(const QJsonObject &channel);
    // The channel `delta` places from the selected one in the list, wrapping around at both
    // ends; from a channel missing from the list, as if it stood just before the first.
    Q_INVOKABLE void step(int delta);
    Q_INVOKABLE void previous() { step(-1); }
    Q_INVOKABLE void next() { step(+1); }
    // Asks again for the selected channel (after a failure).
    Q_INVOKABLE void retry() { change(m_selected); }
    // A key pressed anywhere in the app: Channel Up/Page Up zap forward, Channel Down/Page Down
    // back; only the press, not its repeats or release. Answers whether it handled the key.
    bool remote(QKeyEvent *event);

    Q_INVOKABLE void showPlaylist();
    Q_INVOKABLE void closePlaylist();
    // A row of the sheet: closes the sheet, then changes to that row's channel.
    Q_INVOKABLE void chooseRow(int index);

    // Closes the live player.
    Q_INVOKABLE void close();

signals:
    void channelChanged();
    void changed();
    void channelsChanged();
    void sheetOpenChanged();
    void sheetRowsChanged();

private:
    QCoro::Task<> requestPlayback(QJsonObject channel);
    QCoro::Task<> loadCountry();

    LiveChannel m_channel;
    bool m_started = false;
    QJsonObject m_selected;
    QList<QJsonObject> m_channels;
    QString m_streamUrl;
    QString m_error;
    bool m_busy = false;

    bool m_sheetOpen = false;
    QList<QJsonObject> m_sheetChannels;

    KeyRouter::Id m_keyHandler = 0;

    bool m_bannerShown = false;
    QTimer m_bannerTimer;
};

} // namespace quillar
