import QtQuick
import QtQuick.Controls
import Quillar

// One person: picture, name, known for, biography and a grid of credits.
// Credits outside the catalogue are dimmed and marked "Not in library".
Page {
    id: screen
    // The id as text: QML's numbers cannot hold every 64-bit id.
    required property string personId
    required property string name

    objectName: "person-screen"
    background: Rectangle { color: Theme.screenBackground }

    PersonScreenState {
        id: person
        personId: screen.personId
    }
    ScreenBack { onTriggered: person.back() }
    Keys.onPressed: (event) => event.accepted = FocusMap.arrow(screen, event.key, event.modifiers)

    header: ToolBar {
        background: Rectangle { color: Theme.screenBackground }
        Row {
            anchors.verticalCenter: parent.verticalCenter
            x: 12
            spacing: 12
            DetailIconButton {
                anchors.verticalCenter: parent.verticalCenter
                diameter: 44
                iconName: "arrow_back"
                toolTip: qsTr("Back")
                onClicked: person.back()
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: screen.name
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 20
                font.bold: true
                elide: Text.ElideRight
                width: screen.width - 100
            }
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        running: person.status === PersonScreenState.Loading
        visible: running
        Accessible.name: qsTr("Loading")
    }

    Label {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 560)
        visible: person.status === PersonScreenState.Failed
        text: person.errorText
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 18
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
    }

    GridView {
        id: grid
        objectName: "person-credits"
        readonly property int columns: person.columnsForWidth(Window.width)
        anchors.fill: parent
        anchors.leftMargin: 18
        anchors.rightMargin: 18
        visible: person.status === PersonScreenState.Loaded
        model: person.status === PersonScreenState.Loaded ? person.credits : []
        cellWidth: Math.floor(width / columns)
        cellHeight: Math.floor(cellWidth / 0.65)
        boundsBehavior: Flickable.DragAndOvershootBounds
        ScrollBar.vertical: PaneScrollBar { scrolls: qsTr("credits") }

        header: Row {
            width: grid.width
            padding: 10
            bottomPadding: 24
            spacing: 24

            Item {
                width: 108
                height: 108
                Rectangle { anchors.fill: parent; radius: 54; color: Theme.surface }
                NetworkImage {
                    anchors.fill: parent
                    radius: 54
                    source: person.profileUrl
                    fallback: Component {
                        Icon { name: "person"; size: 56; color: Qt.rgba(1, 1, 1, 0.54) }
                    }
                }
            }
            Column {
                width: grid.width - 108 - 24 - 20
                spacing: 8
                Label {
                    width: parent.width
                    text: person.name
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 34
                    font.weight: Font.Black
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Label {
                    width: parent.width
                    text: person.knownFor
                    textFormat: Text.PlainText
                    visible: text !== ""
                    color: "white"
                    font.pixelSize: 15
                    wrapMode: Text.Wrap
                }
                Label {
                    width: parent.width
                    text: person.biography
                    textFormat: Text.PlainText
                    visible: text !== ""
                    color: Theme.dimText
                    font.pixelSize: 14
                    wrapMode: Text.Wrap
                    maximumLineCount: 4
                    elide: Text.ElideRight
                }
            }
        }

        delegate: Item {
            id: cell
            required property var modelData
            width: grid.cellWidth
            height: grid.cellHeight

            MediaCard {
                anchors.fill: parent
                anchors.margins: 8
                item: cell.modelData.item
                interactive: cell.modelData.inLibrary
                opacity: cell.modelData.inLibrary ? 1 : 0.55
                onActiveFocusChanged: if (activeFocus) Browse.ensureVisible(this)
            }
            Rectangle {
                visible: !cell.modelData.inLibrary
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.topMargin: 8 + 8
                anchors.rightMargin: 8 + 8
                width: chip.implicitWidth + 16
                height: chip.implicitHeight + 8
                radius: height / 2
                color: Qt.rgba(0, 0, 0, 0.72)
                Label {
                    id: chip
                    anchors.centerIn: parent
                    text: qsTr("Not in library")
                    color: "white"
                    font.pixelSize: 11
                    font.bold: true
                }
            }
        }
    }
}
