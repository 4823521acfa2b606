import QtQuick
import QtQuick.Controls
import Quillar

// A side-rail tile: icon above a one-line label. Keyboard focus turns it white
// with black content; otherwise it is red when selected. Enter, Return, Space,
// the select key and a tap activate it.
AbstractButton {
    id: tile
    property string iconName
    property string label
    property bool selected: false
    property bool compact: false
    readonly property bool focused: visualFocus
    readonly property color contentColor: focused ? "black" : "white"
    signal activated()

    implicitHeight: Math.max(52, column.implicitHeight + (compact ? 10 : 20))
    focusPolicy: Qt.StrongFocus
    text: label
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: tile.activated()
    onClicked: tile.activated()
    Keys.onReturnPressed: tile.activated()
    Keys.onEnterPressed: tile.activated()
    Keys.onSelectPressed: tile.activated()

    background: Rectangle {
        radius: 14
        color: tile.focused ? "white" : tile.selected ? Theme.brand : "transparent"
        Behavior on color { ColorAnimation { duration: 160 } }
        Rectangle {
            anchors.fill: parent
            radius: 14
            color: tile.focused ? "black" : "white"
            opacity: tile.down ? 0.16 : tile.hovered ? 0.07 : 0
            Behavior on opacity { NumberAnimation { duration: 120 } }
        }
    }

    contentItem: Item {
        Column {
            id: column
            anchors.centerIn: parent
            spacing: tile.compact ? 2 : 4
            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: tile.iconName
                size: tile.compact ? 22 : 26
                color: tile.contentColor
                Behavior on color { ColorAnimation { duration: 160 } }
            }
            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, tile.width - 8)
                text: tile.label
                textFormat: Text.PlainText
                color: tile.contentColor
                font.pixelSize: 12
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
                horizontalAlignment: Text.AlignHCenter
                Accessible.ignored: true
                Behavior on color { ColorAnimation { duration: 160 } }
            }
        }
    }
}
