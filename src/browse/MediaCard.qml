import QtQuick
import QtQuick.Controls
import Quillar

// A title's poster card. In a rail it is 150 × 245; in a grid the cell sets its
// size. Keyboard focus grows it with a white border and a red glow; a tap or an
// activation key opens the title's detail screen. `interactive: false` shows a
// dimmed card that takes neither focus nor pointer input. A `progress` from 0 to 1
// draws a thin bar along the bottom edge; `line` is a second line under the title.
Item {
    id: card
    property var item
    property real progress: -1
    property string line: ""
    property bool interactive: true
    readonly property bool focused: activeFocus
    readonly property string title: item ? item.title : ""
    // How far the focus growth and glow reach beyond the card: the room kept in view around it.
    readonly property real focusReach: Browse.cardFocusReach(width, height)

    implicitWidth: 150
    implicitHeight: 245
    enabled: interactive
    opacity: interactive ? 1 : 0.42
    activeFocusOnTab: interactive
    scale: focused ? 1.09 : 1
    z: focused ? 2 : 0
    Behavior on scale { NumberAnimation { duration: 170; easing.type: Easing.OutCubic } }

    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.description: line
    Accessible.focusable: interactive
    Accessible.onPressAction: Browse.openDetail(card.item)

    onActiveFocusChanged: if (activeFocus) Browse.ensureVisible(card, card.focusReach)
    Keys.onReturnPressed: Browse.openDetail(card.item)
    Keys.onEnterPressed: Browse.openDetail(card.item)
    Keys.onSpacePressed: Browse.openDetail(card.item)
    Keys.onSelectPressed: Browse.openDetail(card.item)

    TapHandler {
        onTapped: Browse.openDetail(card.item)
    }

    SoftGlow {
        anchors.fill: frame
        glowRadius: 16
        spread: 0.15
        cornerRadius: 12 + glowRadius
        color: Qt.rgba(0.898, 0.035, 0.078, 0.45)
        opacity: card.focused ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 170 } }
    }

    // Rounded without a layer: the poster is decoded with its corners cut, and
    // everything drawn over it keeps inside the same radius.
    Item {
        id: frame
        anchors.fill: parent

        NetworkImage {
            anchors.fill: parent
            radius: 12
            source: card.item ? card.item.posterUrl : ""
            fallback: Component {
                Rectangle {
                    radius: 12
                    color: Theme.surface
                    Icon { anchors.centerIn: parent; name: "movie"; size: 50; color: Qt.rgba(1, 1, 1, 0.38) }
                }
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 12
            gradient: Gradient {
                GradientStop { position: 0.0; color: "transparent" }
                GradientStop { position: 0.45; color: Qt.rgba(0, 0, 0, 0.10) }
                GradientStop { position: 1.0; color: Qt.rgba(0, 0, 0, 0.87) }
            }
        }
        Label {
            id: cardTitle
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: secondLine.visible ? secondLine.top : parent.bottom
            anchors.margins: 10
            anchors.bottomMargin: secondLine.visible ? 2 : (progressTrack.visible ? 18 : 10)
            text: card.title
            textFormat: Text.PlainText
            color: "white"
            font.bold: true
            font.pixelSize: 14
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            Accessible.ignored: true
        }
        Label {
            id: secondLine
            objectName: "card-second-line"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: 10
            anchors.rightMargin: 10
            anchors.bottomMargin: progressTrack.visible ? 18 : 10
            visible: card.line !== ""
            text: card.line
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.75)
            font.pixelSize: 12
            elide: Text.ElideRight
            Accessible.ignored: true
        }
        Rectangle {
            id: progressTrack
            objectName: "card-progress"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: 10
            anchors.rightMargin: 10
            anchors.bottomMargin: 8
            height: 4
            radius: 2
            visible: card.progress >= 0
            color: Qt.rgba(0.16, 0.16, 0.16, 0.9)
            Rectangle {
                width: parent.width * Math.max(0, Math.min(1, card.progress))
                height: parent.height
                radius: 2
                color: Theme.brand
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: "transparent"
        border.width: 3
        border.color: card.focused ? "white" : "transparent"
        Behavior on border.color { ColorAnimation { duration: 170 } }
    }
}
