import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillar

// The bottom navigation bar of a narrow window: the five destinations, the
// selected one marked in red.
Rectangle {
    id: bar
    property int selectedIndex: 0
    property var destinations: []
    signal selected(int index)

    implicitHeight: 68
    color: "#0E1118"
    Accessible.role: Accessible.PageTabList
    Accessible.name: qsTr("Navigation")

    Rectangle { width: parent.width; height: 1; color: Qt.rgba(1, 1, 1, 0.08) }

    RowLayout {
        anchors.fill: parent
        spacing: 0
        Repeater {
            model: bar.destinations
            AbstractButton {
                id: entry
                required property var modelData
                required property int index
                readonly property bool current: index === bar.selectedIndex
                readonly property color tint: current ? Theme.brand : Qt.rgba(1, 1, 1, 0.72)
                Layout.fillWidth: true
                Layout.fillHeight: true
                focusPolicy: Qt.StrongFocus
                text: modelData.barLabel
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData.barLabel
                Accessible.selected: current
                onClicked: bar.selected(index)
                Keys.onReturnPressed: bar.selected(index)
                Keys.onEnterPressed: bar.selected(index)

                background: Rectangle {
                    anchors.fill: parent
                    anchors.margins: 6
                    radius: 12
                    color: entry.visualFocus ? Qt.rgba(1, 1, 1, 0.14) : "transparent"
                    border.width: entry.visualFocus ? 2 : 0
                    border.color: "white"
                }
                contentItem: Item {
                    Column {
                        anchors.centerIn: parent
                        spacing: 2
                        Rectangle {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 56
                            height: 30
                            radius: 15
                            color: entry.current ? Qt.rgba(0.898, 0.035, 0.078, 0.18) : "transparent"
                            Icon {
                                anchors.centerIn: parent
                                name: entry.modelData.icon
                                color: entry.modelData.outlinedWhenIdle && !entry.current ? "transparent" : entry.tint
                                style: Text.Outline
                                styleColor: entry.tint
                            }
                        }
                        Label {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: entry.modelData.barLabel
                            textFormat: Text.PlainText
                            color: entry.tint
                            font.pixelSize: 12
                            font.weight: entry.current ? Font.Bold : Font.Normal
                            Accessible.ignored: true
                        }
                    }
                }
            }
        }
    }
}
