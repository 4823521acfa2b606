import QtQuick
import Quillar
import QtQuick.Controls

// An icon-only title-bar button; its tooltip is also its accessible name.
ToolButton {
    id: button
    property string iconName
    property string tip
    implicitWidth: 46
    implicitHeight: 44
    focusPolicy: Qt.TabFocus
    contentItem: Icon { name: button.iconName; size: 18 }
    background: Rectangle {
        color: button.tip === "Close" && button.hovered ? "#C42B1C"
              : button.hovered || button.visualFocus ? Qt.rgba(1, 1, 1, 0.12) : "transparent"
    }
    ToolTip.visible: hovered || visualFocus
    ToolTip.delay: 500
    ToolTip.text: tip
    Accessible.name: tip
    Accessible.role: Accessible.Button
}
