import QtQuick
import Quillar
import QtQuick.Controls

// Shows the message queue's current message at the bottom of the app.
Rectangle {
    id: bar
    visible: Messages.showing
    width: Math.min(label.implicitWidth + 48, parent ? parent.width - 48 : 600)
    height: label.implicitHeight + 28
    radius: 8
    color: "#E6E8EE"
    z: 1000
    Accessible.role: Accessible.AlertMessage
    Accessible.name: Messages.current

    Label {
        id: label
        anchors.centerIn: parent
        width: parent.width - 48
        text: Messages.current
        textFormat: Text.PlainText
        color: "#11151D"
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
    }
}
