import QtQuick
import QtQuick.Controls
import Quillar

// "Cast & crew": a row of people, each a round picture (or a person icon), the
// name and the role line. Entries with an id open the person's page.
Column {
    id: rail
    property var people: []
    property int inset: 28
    signal personActivated(int index)

    width: parent ? parent.width : implicitWidth
    spacing: 12

    Label {
        x: rail.inset
        text: qsTr("Cast & crew")
        color: "white"
        font.pixelSize: 20
        font.bold: true
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    ListView {
        id: list
        width: rail.width
        height: 150
        orientation: ListView.Horizontal
        spacing: 8
        leftMargin: rail.inset
        rightMargin: rail.inset
        boundsBehavior: Flickable.StopAtBounds
        model: rail.people
        Accessible.role: Accessible.List
        Accessible.name: qsTr("Cast & crew")

        delegate: AbstractButton {
            id: entry
            required property var modelData
            required property int index
            width: 105
            height: list.height
            enabled: modelData.opensPerson
            focusPolicy: enabled ? Qt.StrongFocus : Qt.NoFocus
            Accessible.role: Accessible.Button
            Accessible.name: modelData.name
            Accessible.description: modelData.role
            Keys.onReturnPressed: entry.clicked()
            Keys.onEnterPressed: entry.clicked()
            onClicked: rail.personActivated(index)
            onActiveFocusChanged: if (activeFocus) Browse.ensureVisible(entry)

            background: Rectangle {
                radius: 14
                color: entry.down ? Qt.rgba(1, 1, 1, 0.14)
                                  : entry.hovered && entry.enabled ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
                border.width: entry.visualFocus ? 2 : 0
                border.color: "white"
            }

            contentItem: Column {
                topPadding: 6
                spacing: 6
                Item {
                    id: picture
                    width: 96
                    height: 96
                    anchors.horizontalCenter: parent.horizontalCenter
                    Rectangle { anchors.fill: parent; radius: 48; color: Theme.surface }
                    NetworkImage {
                        anchors.fill: parent
                        radius: 48
                        source: entry.modelData.profileUrl
                        fallback: Component {
                            Icon { name: "person"; size: 48; color: Qt.rgba(1, 1, 1, 0.54) }
                        }
                    }
                }
                Label {
                    width: entry.width - 8
                    anchors.horizontalCenter: parent.horizontalCenter
                    horizontalAlignment: Text.AlignHCenter
                    text: entry.modelData.name
                    textFormat: Text.PlainText
                    color: "white"
                    font.bold: true
                    font.pixelSize: 13
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Accessible.ignored: true
                }
                Label {
                    width: entry.width - 8
                    anchors.horizontalCenter: parent.horizontalCenter
                    horizontalAlignment: Text.AlignHCenter
                    text: entry.modelData.role
                    textFormat: Text.PlainText
                    color: Qt.rgba(1, 1, 1, 0.54)
                    font.pixelSize: 11
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Accessible.ignored: true
                }
            }
        }
    }
}
