import QtQuick
import QtQuick.Controls
import Quillar

// The live channel player's place in the stack: the channel's name and a way
// back, until live playback is built.
Page {
    id: screen
    property var channel
    property string channelName

    background: Rectangle { color: Theme.screenBackground }

    DetailIconButton {
        x: 12
        y: 12
        diameter: 44
        iconName: "arrow_back"
        toolTip: "Back"
        onClicked: AppNavigator.pop(screen)
    }

    Label {
        anchors.centerIn: parent
        width: parent.width - 48
        horizontalAlignment: Text.AlignHCenter
        text: screen.channelName
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 32
        font.weight: Font.Black
        wrapMode: Text.Wrap
    }
}
