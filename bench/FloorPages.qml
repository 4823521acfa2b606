import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A page of 30 placeholder cards in a grid laid out as the movie archive lays out its page
// (seven columns of poster-shaped cells in a window the size of Quillar's). The program gives
// it page after page of titles.
ApplicationWindow {
    id: window
    property var titles: []

    width: 1440
    height: 900
    visible: true
    title: "Quillar floor"
    color: "#07090D"
    Material.theme: Material.Dark
    Material.accent: "#E50914"

    Label {
        x: 132
        y: 22
        text: "Movies"
        font.pixelSize: 34
        font.weight: Font.Black
    }

    GridView {
        id: grid
        objectName: "floor-grid"
        x: 124
        y: 150
        width: parent.width - 132 - 108 + 16
        height: parent.height - y - 64
        clip: true
        cellWidth: Math.floor(width / 7)
        cellHeight: Math.round(cellWidth / 0.65)
        model: window.titles
        keyNavigationEnabled: true
        boundsBehavior: Flickable.StopAtBounds
        highlightMoveDuration: 120
        delegate: Item {
            id: cell
            required property string modelData
            width: grid.cellWidth
            height: grid.cellHeight
            Rectangle {
                anchors.fill: parent
                anchors.margins: 8
                radius: 12
                color: "#1B2230"
                // The current card grows and is outlined, as a focused card is.
                scale: cell.GridView.isCurrentItem && cell.GridView.view.activeFocus ? 1.09 : 1
                z: scale > 1 ? 2 : 0
                border.width: scale > 1 ? 3 : 0
                border.color: "white"
                Label {
                    anchors.bottom: parent.bottom
                    anchors.margins: 10
                    x: 10
                    width: parent.width - 20
                    text: parent.parent.modelData
                    elide: Text.ElideRight
                }
            }
        }
    }
}
