import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// One rail of placeholder cards in a dark Material window the size of Quillar's.
ApplicationWindow {
    width: 1440
    height: 900
    visible: true
    title: "Quillar floor"
    color: "#07090D"
    Material.theme: Material.Dark
    Material.accent: "#E50914"

    Column {
        y: 120
        width: parent.width
        spacing: 12

        Label {
            x: 126
            text: "New releases"
            font.pixelSize: 20
            font.bold: true
        }
        ListView {
            objectName: "floor-rail"
            width: parent.width
            height: 245
            orientation: ListView.Horizontal
            spacing: 14
            leftMargin: 126
            rightMargin: 20
            boundsBehavior: Flickable.StopAtBounds
            highlightMoveDuration: 170
            model: 20
            delegate: Rectangle {
                required property int index
                width: 150
                height: 245
                radius: 6
                color: "#1B2230"
                // The current card grows and is outlined, as a focused card is.
                scale: ListView.isCurrentItem && ListView.view.activeFocus ? 1.09 : 1
                z: scale > 1 ? 2 : 0
                border.width: scale > 1 ? 3 : 0
                border.color: "white"
                Label {
                    anchors.bottom: parent.bottom
                    anchors.margins: 8
                    x: 8
                    width: parent.width - 16
                    text: "Title " + (parent.index + 1)
                    elide: Text.ElideRight
                }
            }
        }
    }
}
