import QtQuick
import QtQuick.Controls
import Quillar

// Stands in for a destination whose page is not built yet: its name, plainly.
Item {
    id: page
    property string title
    property bool wide: Browse.isWide(Window.width)

    Column {
        anchors.centerIn: parent
        anchors.horizontalCenterOffset: page.wide ? 60 : 0
        spacing: 8
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.title
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 32
            font.weight: Font.Black
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("This page is on its way.")
            color: Theme.dimText
            font.pixelSize: 16
        }
    }
}
