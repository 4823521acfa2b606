import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillar

// The track sheet of the player: a modal sheet from the bottom edge, 65% of the window high, with
// the menu's title, a close button and one row per track (icon, label, a check mark on the
// current one). The rows and what choosing one does live in TrackMenu.
Popup {
    id: sheet
    required property PlayerScreenState screenState
    readonly property TrackMenu menu: screenState.trackMenu

    objectName: "track-sheet"
    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: parent ? Math.min(parent.width, 720) : 0
    height: parent ? Math.round(parent.height * 0.65) : 0
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? parent.height - height : 0
    padding: 0
    Material.theme: Material.Dark
    Material.accent: Theme.brand
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.5) }
    onClosed: sheet.screenState.closeTracks()
    onOpened: list.forceActiveFocus()

    Connections {
        target: sheet.screenState
        function onTrackMenuChanged() { if (sheet.screenState.trackMenu) sheet.open(); else sheet.close() }
    }

    background: Rectangle {
        color: Theme.menuSurface
        radius: 20
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: parent.radius; color: parent.color }
    }

    contentItem: ColumnLayout {
        spacing: 0

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 12
            width: 40
            height: 4
            radius: 2
            color: Qt.rgba(1, 1, 1, 0.3)
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 12
            Layout.topMargin: 4
            Label {
                objectName: "track-sheet-title"
                Layout.fillWidth: true
                text: sheet.menu ? sheet.menu.title : ""
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 22
                font.bold: true
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            PlayerControlButton {
                objectName: "track-sheet-close"
                iconName: "close"
                toolTip: qsTr("Close")
                onClicked: sheet.menu.close()
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.topMargin: 8
            height: 1
            color: Qt.rgba(1, 1, 1, 0.08)
        }
        ListView {
            id: list
            objectName: "track-sheet-rows"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: sheet.menu ? sheet.menu.rows : []
            // The arrows move along the rows; the sheet opens on the first.
            focus: true
            keyNavigationEnabled: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: PaneScrollBar { scrolls: qsTr("tracks") }

            delegate: ItemDelegate {
                id: row
                required property var modelData
                required property int index
                objectName: "track-row-" + index
                width: list.width
                height: 56
                highlighted: modelData.checked
                background: PressShade { highlighted: row.highlighted || row.activeFocus }
                Accessible.name: modelData.label
                // The current track: assistive tools read it as the selected row.
                Accessible.selected: modelData.checked
                Accessible.checkable: true
                Accessible.checked: modelData.checked
                onClicked: sheet.menu.choose(index)
                focus: ListView.isCurrentItem
                // The keyboard starts on the current track.
                Component.onCompleted: if (modelData.checked) ListView.view.currentIndex = index
                focusPolicy: Qt.StrongFocus
                Keys.onReturnPressed: row.clicked()
                Keys.onEnterPressed: row.clicked()

                contentItem: RowLayout {
                    spacing: 16
                    Icon {
                        Layout.leftMargin: 8
                        Layout.preferredWidth: 24
                        name: row.modelData.icon
                        color: row.modelData.checked ? Theme.brand : Qt.rgba(1, 1, 1, 0.7)
                        opacity: name !== "" ? 1 : 0
                    }
                    Label {
                        Layout.fillWidth: true
                        text: row.modelData.label
                        textFormat: Text.PlainText
                        color: "white"
                        font.pixelSize: 16
                        font.bold: row.modelData.checked
                        elide: Text.ElideRight
                    }
                    Icon {
                        Layout.rightMargin: 8
                        name: "check"
                        color: Theme.brand
                        visible: row.modelData.checked
                    }
                }
            }
        }
    }
}
