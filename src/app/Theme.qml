pragma Singleton
import QtQuick
import Quillar

// The app's colours and common sizes.
QtObject {
    readonly property color screenBackground: "#07090D"
    readonly property color frame: "#10131B"
    readonly property color brand: "#E50914"
    readonly property color secondary: "#03DAC6"
    readonly property color error: "#CF6679"
    readonly property color errorText: "#FF8F98"
    readonly property color surface: "#11151D"
    readonly property color background: "#121212"
    readonly property color menuSurface: "#151A23"
    readonly property color infoGreen: "#A5E3A0"
    readonly property color gold: "#FFC857"
    readonly property color dimText: Qt.rgba(1, 1, 1, 0.62)
    readonly property int wideThreshold: 900
    readonly property string iconFont: "Material Icons"
}
