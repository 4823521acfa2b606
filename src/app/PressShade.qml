import QtQuick
import QtQuick.Templates as T

// The background of a flat control: a light shade while it is pressed, a fainter one while it
// is hovered, has the keyboard focus or is the highlighted row. It stands in for the style's
// ripple, which a window drawn in software paints away from the control and unclipped.
Rectangle {
    property T.AbstractButton control: parent
    // Round (a tool button's touch target) or with the style's small corners.
    property bool round: false
    property bool highlighted: false

    implicitWidth: 48
    implicitHeight: 48
    radius: round ? Math.min(width, height) / 2 : 2
    color: control.down ? Qt.rgba(1, 1, 1, 0.18)
         : (highlighted || control.hovered || control.visualFocus) ? Qt.rgba(1, 1, 1, 0.1)
         : "transparent"
}
