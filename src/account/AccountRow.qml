import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillar

// A row of the account page: icon, text and an optional chevron.
ItemDelegate {
    id: row
    property string iconName
    property bool chevron: false

    implicitHeight: 58
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: text
    Keys.onReturnPressed: row.clicked()
    Keys.onEnterPressed: row.clicked()

    background: Rectangle {
        radius: 14
        color: row.down ? Qt.rgba(1, 1, 1, 0.12) : row.hovered ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(1, 1, 1, 0.05)
        border.width: row.visualFocus ? 2 : 0
        border.color: "white"
    }
    contentItem: RowLayout {
        spacing: 14
        Icon { name: row.iconName; size: 24 }
        Label {
            Layout.fillWidth: true
            text: row.text
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 16
            Accessible.ignored: true
        }
        Icon { visible: row.chevron; name: "chevron_right"; size: 24; color: Theme.dimText }
    }
}
