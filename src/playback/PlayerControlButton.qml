import QtQuick
import QtQuick.Controls
import Quillar

// An icon button of the player's control bar. Its tooltip is also its accessible name. Tab
// reaches it and Enter activates it; a click leaves the focus where it was. With `shortcuts`
// set, the bar's shortcut keys (Space, the arrows) keep their meaning while it has the focus.
// Disabled, it stays in place, greyed.
AbstractButton {
    id: button
    property string iconName
    property string toolTip
    property PlayerControlsState shortcuts: null

    implicitWidth: 44
    implicitHeight: 44
    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()
    Keys.onPressed: (event) => event.accepted = button.shortcuts !== null && button.shortcuts.key(event.key)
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
        border.width: button.activeFocus ? 2 : 0
        border.color: "white"
    }
}
