import QtQuick
import QtQuick.Controls
import Quillar

// The whole-page failure: the service could not be reached. "Try again" runs
// `retry` (handled as onRetry).
Item {
    id: view
    signal retry()

    Column {
        anchors.centerIn: parent
        spacing: 18
        width: Math.min(view.width - 48, 420)

        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "wifi_off"
            size: 64
            color: Qt.rgba(1, 1, 1, 0.7)
        }
        Label {
            width: parent.width
            text: qsTr("Quillar is unavailable right now")
            color: "white"
            font.pixelSize: 20
            font.bold: true
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        PrimaryButton {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Try again")
            iconName: "refresh"
            onClicked: view.retry()
        }
    }
}
