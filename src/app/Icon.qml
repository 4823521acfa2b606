import QtQuick
import Quillar

// A Material icon drawn from the icon font by its ligature name.
Text {
    property string name
    property int size: 24
    text: name
    textFormat: Text.PlainText
    color: "white"
    font.family: Theme.iconFont
    font.pixelSize: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
