import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillar

// The control set over the video: the seek bar and the button bar at the bottom, shown while the
// pointer moves and hidden after a while, the volume on the wheel and on a vertical drag, and the
// keyboard shortcuts. All behaviour lives in PlayerControlsState.
Item {
    id: layer
    required property PlayerScreenState screenState
    readonly property alias controls: controlsState
    readonly property PlayerEngine engine: screenState.player
    // How far the bar reaches up from the bottom edge while it shows.
    readonly property real barHeight: panel.height

    objectName: "player-controls"
    Material.theme: Material.Dark
    Material.accent: Theme.brand

    PlayerControlsState {
        id: controlsState
        screen: layer.screenState
        engine: layer.screenState.player
        onShownChanged: if (shown) layer.forceActiveFocus()
    }

    onVisibleChanged: if (visible) controlsState.start()
    Component.onCompleted: if (visible) controlsState.start()
    Keys.onPressed: (event) => event.accepted = controlsState.key(event.key)

    HoverHandler {
        objectName: "player-hover"
        cursorShape: controlsState.pointerHidden ? Qt.BlankCursor : Qt.ArrowCursor
        onPointChanged: controlsState.pointerAt(point.position.x, point.position.y)
        onHoveredChanged: hovered ? controlsState.pointerMoved() : controlsState.pointerLeft()
    }

    // Over the picture: a click neither pauses nor changes full screen; the wheel and a vertical
    // drag change the volume.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        onPressed: (mouse) => controlsState.dragStarted(mouse.y)
        onPositionChanged: (mouse) => controlsState.dragMoved(mouse.y)
        onWheel: (wheel) => controlsState.wheel(wheel.angleDelta.y)
    }

    Item {
        id: panel
        objectName: "player-control-bar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: column.implicitHeight + 20
        opacity: controlsState.shown ? 1 : 0
        visible: controlsState.shown || opacity > 0
        Behavior on opacity { NumberAnimation { duration: 150 } }

        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 0.45; color: Qt.rgba(0, 0, 0, 0.55) }
                GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.85) }
            }
        }

        ColumnLayout {
            id: column
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: 20
            anchors.rightMargin: 20
            anchors.bottomMargin: 10
            spacing: 2

            PlayerSeekBar {
                Layout.fillWidth: true
                controls: controlsState
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 4

                PlayerControlButton {
                    shortcuts: controlsState
                    objectName: "player-play-pause"
                    iconName: layer.engine && layer.engine.playing ? "pause" : "play_arrow"
                    toolTip: layer.engine && layer.engine.playing ? qsTr("Pause") : qsTr("Play")
                    onClicked: controlsState.togglePause()
                }
                PlayerControlButton {
                    shortcuts: controlsState
                    objectName: "player-previous"
                    iconName: "skip_previous"
                    toolTip: qsTr("Previous episode")
                    enabled: layer.screenState.hasPreviousEpisode
                    onClicked: controlsState.previousEpisode()
                }
                PlayerControlButton {
                    shortcuts: controlsState
                    objectName: "player-next"
                    iconName: "skip_next"
                    toolTip: qsTr("Next episode")
                    enabled: layer.screenState.hasNextEpisode
                    onClicked: controlsState.nextEpisode()
                }
                PlayerControlButton {
                    shortcuts: controlsState
                    objectName: "player-mute"
                    readonly property bool muted: layer.engine ? layer.engine.muted : false
                    readonly property real volume: layer.engine ? layer.engine.volume : 100
                    iconName: muted || volume === 0 ? "volume_off" : volume < 50 ? "volume_down" : "volume_up"
                    toolTip: muted ? qsTr("Unmute") : qsTr("Mute")
                    onClicked: controlsState.toggleMute()
                }
                Slider {
                    id: volumeSlider
                    objectName: "player-volume"
                    Layout.preferredWidth: 110
                    from: 0
                    to: 100
                    stepSize: 1
                    value: layer.engine ? layer.engine.volume : 100
                    focusPolicy: Qt.NoFocus
                    Accessible.name: qsTr("Volume")
                    onMoved: controlsState.setVolume(value)
                    // A plain knob: the style's has a ripple, which a window drawn in software
                    // paints in the window's corner.
                    handle: Rectangle {
                        x: volumeSlider.leftPadding + volumeSlider.visualPosition * (volumeSlider.availableWidth - width)
                        y: volumeSlider.topPadding + (volumeSlider.availableHeight - height) / 2
                        implicitWidth: 14
                        implicitHeight: 14
                        radius: 7
                        color: volumeSlider.Material.accent
                        scale: volumeSlider.pressed ? 1.3 : 1
                    }
                }
                Label {
                    objectName: "player-position"
                    Layout.leftMargin: 8
                    text: controlsState.positionText
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 14
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Label {
                    objectName: "player-resumed"
                    Layout.leftMargin: 12
                    visible: text !== ""
                    text: layer.screenState.resumedText
                    textFormat: Text.PlainText
                    color: Theme.dimText
                    font.pixelSize: 13
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Item { Layout.fillWidth: true }
                PlayerControlButton {
                    shortcuts: controlsState
                    objectName: "player-audio-tracks"
                    iconName: "audiotrack"
                    toolTip: qsTr("Audio tracks")
                    onClicked: layer.screenState.openTracks(true)
                }
                PlayerControlButton {
                    shortcuts: controlsState
                    objectName: "player-subtitle-tracks"
                    iconName: "closed_caption"
                    toolTip: qsTr("Subtitles")
                    onClicked: layer.screenState.openTracks(false)
                }
                PlayerControlButton {
                    shortcuts: controlsState
                    objectName: "player-fullscreen"
                    iconName: controlsState.fullScreen ? "fullscreen_exit" : "fullscreen"
                    toolTip: qsTr("Full screen (F11)")
                    onClicked: controlsState.toggleFullScreen()
                }
            }
        }
    }
}
