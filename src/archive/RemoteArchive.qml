import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillar

// One archive page of the browse screen (movies, series or live channels):
// the title, the search row, the grid of the page shown and the pagination
// row. Everything it shows and does comes from its RemoteArchiveState.
Item {
    id: page
    required property string type
    readonly property RemoteArchiveState archive: archiveState

    objectName: "remote-archive"

    RemoteArchiveState {
        id: archiveState
        type: page.type
        windowWidth: page.Window.width
        viewHeight: page.height
        bottomInset: Qt.inputMethod.visible ? Qt.inputMethod.keyboardRectangle.height : 0
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: archiveState.leftMargin
        anchors.rightMargin: archiveState.rightMargin
        anchors.topMargin: archiveState.topMargin
        anchors.bottomMargin: archiveState.bottomMargin
        spacing: 14

        Label {
            objectName: "archive-title"
            visible: !archiveState.compact
            text: archiveState.title
            color: "white"
            font.pixelSize: 34
            font.weight: Font.Black
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            TextField {
                id: search
                objectName: "archive-search"
                Layout.fillWidth: true
                placeholderText: archiveState.searchHint
                placeholderTextColor: Theme.dimText
                color: "white"
                leftPadding: 46
                rightPadding: 14
                topPadding: 12
                bottomPadding: 12
                font.pixelSize: 16
                selectByMouse: true
                Accessible.name: archiveState.searchHint
                onTextEdited: archiveState.editSearch(text)
                Keys.onDownPressed: if (gridLoader.item) gridLoader.item.forceActiveFocus(Qt.TabFocusReason)

                background: Rectangle {
                    implicitHeight: 50
                    radius: 12
                    color: Qt.rgba(1, 1, 1, 0.04)
                    border.width: search.activeFocus ? 2 : 1
                    border.color: search.activeFocus ? Theme.brand : Qt.rgba(1, 1, 1, 0.32)
                    Icon {
                        anchors.left: parent.left
                        anchors.leftMargin: 14
                        anchors.verticalCenter: parent.verticalCenter
                        name: "search"
                        size: 22
                        color: Qt.rgba(1, 1, 1, 0.7)
                    }
                }
            }
            DetailIconButton {
                objectName: "archive-filter-button"
                diameter: 50
                iconName: "tune"
                toolTip: archiveState.filterToolTip
                onClicked: archiveState.openFilters()
            }
        }

        Item {
            id: body
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                anchors.centerIn: parent
                running: archiveState.status === RemoteArchiveState.Loading
                visible: running
                Accessible.name: qsTr("Loading")
            }

            Column {
                anchors.centerIn: parent
                width: Math.min(parent.width, 520)
                spacing: 12
                visible: archiveState.status === RemoteArchiveState.Failed
                Label {
                    width: parent.width
                    text: archiveState.errorText
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 16
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                }
                Button {
                    anchors.horizontalCenter: parent.horizontalCenter
                    flat: true
                    text: qsTr("Retry")
                    font.capitalization: Font.MixedCase
                    background: PressShade { implicitWidth: 64; implicitHeight: 36 }
                    Accessible.name: text
                    onClicked: archiveState.retry()
                }
            }

            Label {
                anchors.centerIn: parent
                visible: archiveState.status === RemoteArchiveState.Empty
                text: qsTr("No results")
                color: Theme.dimText
                font.pixelSize: 18
            }

            // Made afresh for every page that loads, so a new page starts at
            // the top with the first card current.
            Loader {
                id: gridLoader
                anchors.fill: parent
                anchors.leftMargin: -8 // the grid's cell padding: cards line up with the search row
                anchors.rightMargin: -8
                active: archiveState.status === RemoteArchiveState.Loaded
                sourceComponent: Component { ArchiveGrid { archive: archiveState } }
            }
        }

        ArchivePager {
            objectName: "archive-pager"
            Layout.alignment: Qt.AlignHCenter
            archive: archiveState
        }
    }

    ArchiveFilterSheet {
        archive: archiveState
    }
}
