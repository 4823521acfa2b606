import QtQuick
import QtQuick.Controls
import Quillar

// A live channel in the archive grid: the logo fitted without cropping (a
// live-TV icon when it cannot be loaded), the name, and "country · quality".
// Keyboard focus grows it with a white border and a red glow, like a poster
// card; a tap or an activation key opens the channel.
Item {
    id: card
    required property string name
    required property string logoUrl
    required property string detailLine
    readonly property bool focused: activeFocus
    // How far the focus growth and glow reach beyond the card: the room kept in view around it.
    readonly property real focusReach: Browse.cardFocusReach(width, height)
    signal activated()

    activeFocusOnTab: true
    scale: focused ? 1.09 : 1
    z: focused ? 2 : 0
    Behavior on scale { NumberAnimation { duration: 170; easing.type: Easing.OutCubic } }

    Accessible.role: Accessible.Button
    Accessible.name: name
    Accessible.focusable: true
    Accessible.onPressAction: card.activated()

    onActiveFocusChanged: if (activeFocus) Browse.ensureVisible(card, card.focusReach)
    Keys.onReturnPressed: card.activated()
    Keys.onEnterPressed: card.activated()
    Keys.onSpacePressed: card.activated()
    Keys.onSelectPressed: card.activated()

    TapHandler {
        onTapped: card.activated()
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

    Rectangle {
        id: frame
        anchors.fill: parent
        radius: 12
        color: Theme.surface
        border.width: 3
        border.color: card.focused ? "white" : "transparent"
        Behavior on border.color { ColorAnimation { duration: 170 } }

        NetworkImage {
            id: logo
            objectName: "channel-logo"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: nameLabel.top
            anchors.margins: 14
            source: card.logoUrl
            fillMode: Image.PreserveAspectFit
            fallback: Component {
                Item {
                    objectName: "channel-logo-fallback"
                    Icon { anchors.centerIn: parent; name: "live_tv"; size: 44; color: Qt.rgba(1, 1, 1, 0.38) }
                }
            }
        }
        Label {
            id: nameLabel
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: detail.top
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            text: card.name
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 14
            font.bold: true
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.ignored: true
        }
        Label {
            id: detail
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            anchors.bottomMargin: 10
            text: card.detailLine
            textFormat: Text.PlainText
            color: Theme.dimText
            font.pixelSize: 12
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.ignored: true
        }
    }
}
