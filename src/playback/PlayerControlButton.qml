import QtQuick
import QtQuick.Controls
import Quillar

// An icon button of the player's control bar. Its tooltip is also its accessible name; it never
// takes the keyboard focus, so the bar's shortcuts keep working after a click. Disabled, it stays
// in place, greyed.
AbstractButton {
    id: button
    property string iconName
    property string toolTip

    implicitWidth: 44
    implicitHeight: 44
    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    opacity: enabled ? 1 : 0.38
    Accessible.role: Accessible.Button
    Accessible.name: toolTip

    PlainToolTip {
        visible: button.hovered && button.toolTip !== ""
        text: button.toolTip
        delay: 500
    }

    contentItem: Icon {
        name: button.iconName
        size: 28
        color: "white"
    }
    background: Rectangle {
        radius: width / 2
        color: Qt.rgba(1, 1, 1, button.down ? 0.24 : button.hovered ? 0.14 : 0)
    }
}
