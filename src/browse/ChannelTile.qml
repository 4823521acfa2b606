import QtQuick
import QtQuick.Controls
import Quillar

// A live channel in a grid of results: its logo (or a live-TV icon when the
// logo cannot be loaded), its name and the red "LIVE TV" label. A tap or an
// activation key opens it; keyboard focus gives it a white border.
AbstractButton {
    id: tile
    required property string name
    required property string logoUrl
    readonly property bool focused: activeFocus

    focusPolicy: Qt.StrongFocus
    text: name
    padding: 12
    scale: focused ? 1.05 : 1
    z: focused ? 2 : 0
    Behavior on scale { NumberAnimation { duration: 170; easing.type: Easing.OutCubic } }

    Accessible.role: Accessible.Button
    Accessible.name: name
    Keys.onReturnPressed: tile.clicked()
    Keys.onEnterPressed: tile.clicked()
    Keys.onSelectPressed: tile.clicked()

    background: Rectangle {
        radius: 12
        color: Theme.surface
        border.width: tile.focused ? 3 : 1
        border.color: tile.focused ? "white" : Qt.rgba(1, 1, 1, 0.12)
        Behavior on border.color { ColorAnimation { duration: 170 } }
        // The ink of a press, and a faint hover.
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: "white"
            opacity: tile.down ? 0.16 : tile.hovered ? 0.05 : 0
            Behavior on opacity { NumberAnimation { duration: 120 } }
        }
    }

    contentItem: Item {
        NetworkImage {
            id: logo
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: nameLabel.top
            anchors.bottomMargin: 8
            source: tile.logoUrl
            fillMode: Image.PreserveAspectFit
            fallback: Component {
                Item {
                    Icon { anchors.centerIn: parent; name: "live_tv"; size: 52; color: Qt.rgba(1, 1, 1, 0.54) }
                }
            }
        }
        Label {
            id: nameLabel
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: live.top
            anchors.bottomMargin: 6
            text: tile.name
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 14
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            Accessible.ignored: true
        }
        Label {
            id: live
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            text: qsTr("LIVE TV")
            color: Theme.brand
            font.pixelSize: 11
            font.weight: Font.ExtraBold
            Accessible.ignored: true
        }
    }
}
