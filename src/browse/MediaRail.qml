// The cards are made in this file's context and see its ids. (Qt 6.4's Loader cannot make a
// bound component: none of this file's is handed to one.)
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Quillar

// A titled, horizontally scrolling row of poster cards. Cards are made only as
// they scroll into view; arrow keys move the focus along the row.
Column {
    id: rail
    property string title
    property var items: []
    // Per card, in the order of `items`: a progress from 0 to 1 and a second line (both optional).
    property var progress: []
    property var lines: []
    property bool wide: Browse.isWide(Window.width)
    readonly property int inset: wide ? 126 : 20
    readonly property alias count: list.count

    width: parent ? parent.width : implicitWidth
    spacing: 12

    Label {
        x: rail.inset
        width: rail.width - rail.inset - 20
        text: rail.title
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 20
        font.bold: true
        elide: Text.ElideRight
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    ListView {
        id: list
        width: rail.width
        height: 245
        orientation: ListView.Horizontal
        spacing: 14
        leftMargin: rail.inset
        rightMargin: 20
        boundsBehavior: Flickable.StopAtBounds
        highlightMoveDuration: 170
        model: rail.items
        Accessible.role: Accessible.List
        Accessible.name: rail.title

        delegate: MediaCard {
            required property var modelData
            required property int index
            width: 150
            height: 245
            item: modelData
            progress: index < rail.progress.length ? rail.progress[index] : -1
            line: index < rail.lines.length ? rail.lines[index] : ""
            onActiveFocusChanged: if (activeFocus) ListView.view.currentIndex = index
        }
    }
}
