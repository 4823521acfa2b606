import QtQuick
import QtQuick.Controls
import Quillar

// A round icon-only button. Tonal (translucent white) by default, or filled
// white with a dark icon. Its tooltip text is also its accessible name.
AbstractButton {
    id: button
    property string iconName
    property string toolTip
    property bool filled: false
    property int diameter: 48

    implicitWidth: diameter
    implicitHeight: diameter
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: toolTip
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()

    PlainToolTip {
        visible: button.hovered && button.toolTip !== ""
        text: button.toolTip
        delay: 600
    }

    contentItem: Icon {
        name: button.iconName
        size: Math.round(button.diameter / 2)
        color: button.filled ? "black" : "white"
    }
    background: Rectangle {
        radius: width / 2
        color: button.filled ? (button.down ? "#DDDDDD" : "white")
                             : Qt.rgba(1, 1, 1, button.down ? 0.32 : button.hovered ? 0.24 : 0.16)
        border.width: button.visualFocus ? 2 : 0
        border.color: Theme.brand
    }
}
