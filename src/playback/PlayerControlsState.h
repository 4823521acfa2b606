#pragma once

#include "playback/PlayerEngine.h"
#include "playback/PlayerScreenState.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace quillar {

// The control set over the video: when it shows, the keyboard shortcuts, the volume steps of the
// wheel and of a vertical drag, and the texts of the position indicator. Its view only lays out
// the controls and forwards pointer and key events.
//
// Shown when the view starts, hidden after the auto-hide time; afterwards every pointer movement
// shows it and restarts that time, and the pointer leaving hides it at once.
//
// Playback changes the position with every video frame; whatever the view draws from it would
// redraw the whole scene between the video's own frames. So the position text changes only
// when its text does, and the seek bar's values follow the engine at most once per
// Timings::seekBarRefresh while the controls show, and not at all while they are hidden (they
// catch up when the controls show again).
class PlayerControlsState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quillar::PlayerScreenState *screen READ screen WRITE setScreen NOTIFY screenChanged)
    // The engine the controls act on: the screen's engine as of the last redraw.
    Q_PROPERTY(quillar::PlayerEngine *engine READ engine WRITE setEngine NOTIFY engineChanged)
    Q_PROPERTY(bool shown READ isShown NOTIFY shownChanged)
    // The pointer is hidden with the controls while the window is in full screen.
    Q_PROPERTY(bool pointerHidden READ isPointerHidden NOTIFY pointerHiddenChanged)
    Q_PROPERTY(QString positionText READ positionText NOTIFY positionTextChanged)
    // The engine's position and the end of the range read ahead, in seconds, as the seek bar
    // draws them.
    Q_PROPERTY(double seekBarPosition READ seekBarPosition NOTIFY seekBarChanged)
    Q_PROPERTY(double seekBarBuffered READ seekBarBuffered NOTIFY seekBarChanged)
    Q_PROPERTY(bool fullScreen READ isFullScreen NOTIFY pointerHiddenChanged)

public:
    static constexpr int kVolumeStep = 5;
    static constexpr int kWheelStep = 120;    // one notch of a mouse wheel (angle delta)
    static constexpr double kDragStep = 24.0; // pixels of vertical drag per volume step

    explicit PlayerControlsState(QObject *parent = nullptr);

    [[nodiscard]] PlayerScreenState *screen() const { return m_screen; }
    void setScreen(PlayerScreenState *screen);
    [[nodiscard]] PlayerEngine *engine() const { return m_engine; }
    void setEngine(PlayerEngine *engine);
    [[nodiscard]] bool isShown() const { return m_shown; }
    [[nodiscard]] bool isPointerHidden() const;
    [[nodiscard]] bool isFullScreen() const;
    [[nodiscard]] QString positionText() const { return m_positionText; }
    [[nodiscard]] double seekBarPosition() const { return m_seekBarPosition; }
    [[nodiscard]] double seekBarBuffered() const { return m_seekBarBuffered; }
    [[nodiscard]] bool isAutoHidePending() const { return m_hideTimer.isActive(); }

    // The view appeared: shows the controls and starts the auto-hide time.
    Q_INVOKABLE void start();
    // The pointer moved over the video (or entered it).
    Q_INVOKABLE void pointerMoved();
    // The pointer is at (x, y) over the video: a movement when it is somewhere else than at the
    // last report (the scene also reports a pointer that stands still, while things under it
    // move).
    Q_INVOKABLE void pointerAt(double x, double y);
    // The pointer left the video.
    Q_INVOKABLE void pointerLeft();

    // A key pressed over the player (Qt::Key): shows the controls for their time, as a pointer
    // movement does, and answers whether it was a shortcut. Held keys arrive repeated and act
    // each time.
    Q_INVOKABLE bool key(int key);
    // The keys that still work while the status or failure overlay covers the control set
    // (F and Escape: full screen); answers whether it was one.
    Q_INVOKABLE bool overlayKey(int key);

    Q_INVOKABLE void togglePause();
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void setVolume(double volume);
    // Changes the volume by `steps` volume steps (negative lowers), within 0..100.
    Q_INVOKABLE void stepVolume(int steps);
    // A wheel turn over the video, as the event's vertical angle delta.
    Q_INVOKABLE void wheel(int angleDelta);
    // A vertical drag over the video: where it began, then where the pointer is now.
    Q_INVOKABLE void dragStarted(double y);
    Q_INVOKABLE void dragMoved(double y);
    // Absolute seek of the engine.
    Q_INVOKABLE void seek(double seconds);
    // Seeks relative to the engine's position, with no bound (the engine clamps).
    Q_INVOKABLE void seekBy(double seconds);
    Q_INVOKABLE void toggleFullScreen();
    Q_INVOKABLE void exitFullScreen();
    Q_INVOKABLE void previousEpisode();
    Q_INVOKABLE void nextEpisode();
    // "m:ss", or "h:mm:ss" from an hour on.
    Q_INVOKABLE static QString timeText(double seconds);

Q_SIGNALS:
    void screenChanged();
    void engineChanged();
    void shownChanged();
    void pointerHiddenChanged();
    void positionTextChanged();
    void seekBarChanged();

private:
    void setShown(bool shown);
    // The engine's position, duration or range read ahead changed.
    void engineProgressed();
    void updatePositionText();
    // Takes the engine's values into the seek bar now.
    void refreshSeekBar();

    QPointer<PlayerScreenState> m_screen;
    QPointer<PlayerEngine> m_engine;
    QList<QMetaObject::Connection> m_engineConnections;
    QString m_positionText;
    double m_seekBarPosition = 0;
    double m_seekBarBuffered = 0;
    bool m_seekBarBehind = false; // the engine moved since the seek bar last followed
    QTimer m_seekBarTimer{this};  // runs while the seek bar may not follow yet
    bool m_shown = false;
    QTimer m_hideTimer{this};
    QPointF m_pointer{-1, -1}; // where the pointer was last reported
    int m_wheelRest = 0;       // angle delta not yet turned into a step
    double m_dragFrom = 0;     // where the drag's next step is counted from
};

} // namespace quillar
