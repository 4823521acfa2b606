import QtQuick
import QtQuick.Controls
import Quillar

// A screen for the navigation tests to push by name (qrc:/qt/qml/Quillar/PagePlaceholder.qml,
// beside the app's screens): its title, plainly.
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
