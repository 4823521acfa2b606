import QtQuick
import QtQuick.Layouts
import Quillar

// The side rail of a wide window: the logo on top, the destination tiles in
// the middle of the space below it, over a black-to-clear fade.
Item {
    id: nav
    property int selectedIndex: 0
    property var destinations: []
    readonly property bool compact: Browse.isCompact(height)
    signal selected(int index)

    width: 120

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0.0; color: Qt.rgba(0, 0, 0, 0.96) }
            GradientStop { position: 1.0; color: "transparent" }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: nav.compact ? 4 : 8

        Image {
            objectName: "side-nav-logo"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: nav.compact ? 8 : 18
            Layout.bottomMargin: nav.compact ? 8 : 18
            Layout.preferredWidth: 76
            Layout.preferredHeight: nav.compact ? 25 : 32
            source: Assets.logo
            // Decoded small (twice its tallest drawn height, for dense screens), not at 626 x 123.
            sourceSize.height: 68
            fillMode: Image.PreserveAspectFit
            Accessible.role: Accessible.Graphic
            Accessible.name: "Quillar"
        }
        Item { Layout.fillHeight: true }
        Repeater {
            model: nav.destinations
            FocusTile {
                required property var modelData
                required property int index
                Layout.fillWidth: true
                Layout.leftMargin: 10
                Layout.rightMargin: 10
                iconName: modelData.icon
                label: modelData.railLabel
                compact: nav.compact
                selected: index === nav.selectedIndex
                onActivated: nav.selected(index)
            }
        }
        Item { Layout.fillHeight: true }
    }
}
