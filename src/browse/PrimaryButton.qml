import QtQuick
import QtQuick.Controls
import Quillar

// A filled call-to-action button: icon before the label. Primary is white with
// black content, secondary translucent white with white content.
Button {
    id: button
    property string iconName
    property bool secondary: false
    readonly property color contentColor: secondary ? "white" : "black"

    leftPadding: 22
    rightPadding: 22
    topPadding: 16
    bottomPadding: 16
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.name: text
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()

    contentItem: Row {
        spacing: 8
        Icon {
            name: button.iconName
            visible: button.iconName !== ""
            size: 22
            color: button.contentColor
            anchors.verticalCenter: parent.verticalCenter
        }
        Label {
            text: button.text
            textFormat: Text.PlainText
            color: button.contentColor
            font.pixelSize: 16
            font.bold: true
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    background: Rectangle {
        implicitHeight: 52
        radius: 10
        color: button.secondary ? Qt.rgba(1, 1, 1, button.down ? 0.28 : 0.18)
                                : (button.down ? "#DDDDDD" : "white")
        Rectangle {
            anchors.fill: parent
            anchors.margins: -4
            radius: 14
            color: "transparent"
            border.width: 2
            border.color: Theme.brand
            visible: button.visualFocus
        }
    }
}
