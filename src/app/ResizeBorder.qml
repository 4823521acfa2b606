import QtQuick
import Quillar

// The frameless window's resize border: a strip along each edge and a square at
// each corner, above everything else. A press hands the resize to the window
// system; the border is off in full screen and while maximized.
Item {
    id: border
    required property DesktopShellState shell
    readonly property int size: shell.resizeBorder

    anchors.fill: parent
    visible: shell.resizable
    z: 1000

    component Grip: MouseArea {
        required property int edges
        required property string name
        acceptedButtons: Qt.LeftButton
        cursorShape: border.shell.cursorFor(edges)
        Accessible.role: Accessible.Grip
        Accessible.name: name
        onPressed: border.shell.startResize(edges)
    }

    Grip {
        objectName: "resize-top"
        edges: Qt.TopEdge
        name: qsTr("Resize from the top")
        x: border.size; width: border.width - 2 * border.size; height: border.size
    }
    Grip {
        objectName: "resize-bottom"
        edges: Qt.BottomEdge
        name: qsTr("Resize from the bottom")
        x: border.size; y: border.height - border.size
        width: border.width - 2 * border.size; height: border.size
    }
    Grip {
        objectName: "resize-left"
        edges: Qt.LeftEdge
        name: qsTr("Resize from the left")
        y: border.size; width: border.size; height: border.height - 2 * border.size
    }
    Grip {
        objectName: "resize-right"
        edges: Qt.RightEdge
        name: qsTr("Resize from the right")
        x: border.width - border.size; y: border.size
        width: border.size; height: border.height - 2 * border.size
    }
    Grip {
        objectName: "resize-top-left"
        edges: Qt.TopEdge | Qt.LeftEdge
        name: qsTr("Resize from the top left")
        width: border.size; height: border.size
    }
    Grip {
        objectName: "resize-top-right"
        edges: Qt.TopEdge | Qt.RightEdge
        name: qsTr("Resize from the top right")
        x: border.width - border.size
        width: border.size; height: border.size
    }
    Grip {
        objectName: "resize-bottom-left"
        edges: Qt.BottomEdge | Qt.LeftEdge
        name: qsTr("Resize from the bottom left")
        y: border.height - border.size
        width: border.size; height: border.size
    }
    Grip {
        objectName: "resize-bottom-right"
        edges: Qt.BottomEdge | Qt.RightEdge
        name: qsTr("Resize from the bottom right")
        x: border.width - border.size; y: border.height - border.size
        width: border.size; height: border.size
    }
}
