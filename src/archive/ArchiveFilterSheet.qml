import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quillar

// The filter sheet of an archive page: a modal sheet from the bottom edge, 70%
// of the window high, with the drop-downs of the archive's kind, "Apply
// filters" and "Reset filters". Choices are stored in the archive at once;
// however the sheet closes, the archive loads page 1 again.
Popup {
    id: sheet
    required property RemoteArchiveState archive

    objectName: "filter-sheet"
    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: parent ? Math.min(parent.width, 720) : 0
    height: parent ? Math.round(parent.height * 0.7) : 0
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? parent.height - height : 0
    padding: 0
    onClosed: sheet.archive.closeFilters()
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.6) }

    Connections {
        target: sheet.archive
        function onFiltersOpenChanged() { if (sheet.archive.filtersOpen) sheet.open(); else sheet.close() }
    }

    background: Rectangle {
        color: Theme.menuSurface
        radius: 20
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: parent.radius; color: parent.color }
    }

    contentItem: Flickable {
        id: flick
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: PaneScrollBar { scrolls: qsTr("filters") }

        Column {
            id: column
            x: 24
            y: 24
            width: flick.width - 48
            spacing: 14
            Keys.onPressed: (event) => event.accepted = FocusMap.arrow(column, event.key, event.modifiers)

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 40
                height: 4
                radius: 2
                color: Qt.rgba(1, 1, 1, 0.3)
            }
            Label {
                text: qsTr("Filters")
                color: "white"
                font.pixelSize: 24
                font.bold: true
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            // One drop-down per row of the archive's kind; the rows stay while
            // their choices change, so a drop-down keeps the keyboard focus.
            Repeater {
                model: sheet.archive.filterRows.length
                ComboBox {
                    id: box
                    required property int index
                    readonly property var row: sheet.archive.filterRows[index]
                    objectName: "filter-" + row.field
                    width: column.width
                    model: row.choices
                    textRole: "label"
                    currentIndex: row.currentIndex
                    displayText: row.currentLabel
                    focus: index === 0
                    Accessible.name: displayText
                    // Up and Down go from row to row; Space or Enter opens the choices.
                    Keys.onPressed: (event) => event.accepted = FocusMap.arrow(column, event.key, event.modifiers)
                    Keys.onReturnPressed: box.popup.open()
                    Keys.onEnterPressed: box.popup.open()
                    // The chosen value as plain text (the style's read-only text field would
                    // show assistive tools a second, unnamed text inside the drop-down).
                    contentItem: Label {
                        padding: 6
                        leftPadding: 12
                        text: box.displayText
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                        Accessible.ignored: true
                    }
                    // Plain rectangles in the style's colours: the style's own draw through
                    // a shader effect, which a window drawn in software does not show.
                    background: Rectangle {
                        implicitWidth: 120
                        implicitHeight: box.Material.buttonHeight
                        radius: 2
                        color: box.Material.dialogColor
                    }
                    popup.background: Rectangle {
                        radius: 4
                        color: box.Material.dialogColor
                    }
                    delegate: MenuItem {
                        required property int index
                        required property var modelData
                        width: ListView.view.width
                        text: modelData.label
                        Accessible.name: text
                        highlighted: box.highlightedIndex === index
                        hoverEnabled: box.hoverEnabled
                        Material.foreground: box.currentIndex === index ? box.Material.accent
                                                                         : box.Material.foreground
                        background: PressShade {
                            implicitHeight: box.Material.menuItemHeight
                            highlighted: parent.highlighted
                        }
                    }
                    onActivated: (choice) => sheet.archive.choose(box.row.field, box.row.choices[choice].value)
                }
            }
            Item { width: 1; height: 6 }
            PrimaryButton {
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Apply filters")
                onClicked: sheet.archive.closeFilters()
            }
            Button {
                anchors.horizontalCenter: parent.horizontalCenter
                flat: true
                text: qsTr("Reset filters")
                font.capitalization: Font.MixedCase
                background: PressShade { implicitWidth: 64; implicitHeight: 36 }
                Accessible.name: text
                onClicked: sheet.archive.resetFilters()
            }
        }
    }
}
