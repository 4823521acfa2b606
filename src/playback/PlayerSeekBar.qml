import QtQuick
import QtQuick.Controls
import Quillar

// The seek bar: the position, the range read ahead, and the time under the pointer while it
// hovers. A press or a drag seeks there. The position and the range come from the controls'
// state, which refreshes them only as often as the bar needs.
Item {
    id: bar
    required property PlayerControlsState controls
    readonly property PlayerEngine engine: controls.engine
    readonly property real duration: engine ? engine.duration : 0
    readonly property real pointerSeconds: duration * Math.max(0, Math.min(1, area.mouseX / width))
    readonly property real shownPosition: area.pressed ? pointerSeconds : controls.seekBarPosition

    objectName: "player-seek-bar"
    implicitHeight: 28
    Accessible.role: Accessible.Slider
    Accessible.name: qsTr("Seek")

    function share(seconds) { return duration > 0 ? Math.max(0, Math.min(1, seconds / duration)) : 0 }

    Rectangle {
        id: track
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        height: area.containsMouse || area.pressed ? 6 : 4
        radius: height / 2
        color: Qt.rgba(1, 1, 1, 0.24)

        Rectangle {
            objectName: "player-buffered"
            height: parent.height
            radius: parent.radius
            width: parent.width * bar.share(bar.controls.seekBarBuffered)
            color: Qt.rgba(1, 1, 1, 0.45)
        }
        Rectangle {
            objectName: "player-played"
            height: parent.height
            radius: parent.radius
            width: parent.width * bar.share(bar.shownPosition)
            color: Theme.brand
        }
    }
    Rectangle {
        width: 14
        height: 14
        radius: 7
        color: Theme.brand
        visible: area.containsMouse || area.pressed
        x: track.width * bar.share(bar.shownPosition) - width / 2
        anchors.verticalCenter: parent.verticalCenter
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onPressed: bar.controls.seek(bar.pointerSeconds)
        onPositionChanged: if (pressed) bar.controls.seek(bar.pointerSeconds)
    }

    Rectangle {
        objectName: "player-seek-time"
        visible: area.containsMouse && bar.duration > 0
        width: timeLabel.implicitWidth + 16
        height: timeLabel.implicitHeight + 8
        radius: 4
        color: Qt.rgba(0, 0, 0, 0.8)
        x: Math.max(0, Math.min(bar.width - width, area.mouseX - width / 2))
        y: -height - 6
        Label {
            id: timeLabel
            anchors.centerIn: parent
            text: bar.controls.timeText(bar.pointerSeconds)
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 13
        }
    }
}
