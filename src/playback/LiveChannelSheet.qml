import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillar

// The channel list of the live player: a modal sheet from the bottom edge, 75% of the window
// high, with the country's channels known when it opened. The selected channel is marked; a row
// closes the sheet and changes to its channel.
Popup {
    id: sheet
    required property LiveChannelPlayerState live

    objectName: "live-sheet"
    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: parent ? Math.min(parent.width, 720) : 0
    height: parent ? Math.round(parent.height * 0.75) : 0
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? parent.height - height : 0
    padding: 0
    visible: sheet.live.sheetOpen
    onClosed: sheet.live.closePlaylist()
    // Opens at the selected channel, wherever it is in the list, with the focus on it.
    onOpened: { list.positionViewAtIndex(Math.max(0, sheet.live.sheetSelectedRow), ListView.Center); list.forceActiveFocus() }
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.6) }

    background: Rectangle {
        color: Theme.menuSurface
        radius: 20
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: parent.radius; color: parent.color }
    }

    contentItem: ColumnLayout {
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 20
            Layout.leftMargin: 24
            Layout.rightMargin: 16
            spacing: 12
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    objectName: "live-sheet-title"
                    Layout.fillWidth: true
                    text: sheet.live.sheetTitle
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 20
                    font.bold: true
                    elide: Text.ElideRight
                }
                Label {
                    objectName: "live-sheet-subtitle"
                    Layout.fillWidth: true
                    text: sheet.live.sheetSubtitle
                    textFormat: Text.PlainText
                    color: Theme.dimText
                    font.pixelSize: 13
                }
            }
            DetailIconButton {
                objectName: "live-sheet-close"
                diameter: 40
                iconName: "close"
                toolTip: qsTr("Close")
                onClicked: sheet.live.closePlaylist()
            }
        }

        ListView {
            id: list
            objectName: "live-sheet-list"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.bottomMargin: 8
            clip: true
            model: sheet.live.sheetRows
            // The arrows move along the rows; the sheet opens on the first.
            focus: true
            keyNavigationEnabled: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: PaneScrollBar { scrolls: qsTr("channels") }

            delegate: ItemDelegate {
                id: row
                required property var modelData
                required property int index
                readonly property bool selected: modelData.id === sheet.live.selectedId

                objectName: "live-sheet-row"
                width: ListView.view.width
                height: 64
                text: modelData.name
                highlighted: selected
                background: PressShade { highlighted: row.highlighted || row.activeFocus }
                Accessible.name: modelData.name
                Accessible.checkable: true
                Accessible.checked: selected
                Accessible.selected: selected
                onClicked: sheet.live.chooseRow(index)
                focus: ListView.isCurrentItem
                // The keyboard starts on the channel that plays.
                Component.onCompleted: if (selected) ListView.view.currentIndex = index
                onSelectedChanged: if (selected) ListView.view.currentIndex = index
                focusPolicy: Qt.StrongFocus
                Keys.onReturnPressed: row.clicked()
                Keys.onEnterPressed: row.clicked()

                contentItem: RowLayout {
                    spacing: 16
                    Item {
                        Layout.preferredWidth: 60
                        Layout.preferredHeight: 44
                        NetworkImage {
                            anchors.fill: parent
                            source: row.modelData.logoUrl
                            fillMode: Image.PreserveAspectFit
                            fallback: Component {
                                Item {
                                    Icon { anchors.centerIn: parent; name: "live_tv"; size: 28; color: Qt.rgba(1, 1, 1, 0.54) }
                                }
                            }
                        }
                    }
                    Label {
                        Layout.fillWidth: true
                        text: row.modelData.name
                        textFormat: Text.PlainText
                        color: row.selected ? Theme.brand : "white"
                        font.pixelSize: 16
                        font.bold: row.selected
                        elide: Text.ElideRight
                        Accessible.ignored: true
                    }
                    Icon {
                        visible: row.selected
                        name: "play_arrow"
                        color: Theme.brand
                    }
                }
            }
        }
    }
}
