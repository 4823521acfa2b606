import QtQuick
import QtQuick.Controls
import Quillar

// The search page: one field and a grid of results (poster cards for movies
// and series, tiles for live channels). The page's state does the searching;
// this lays it out. Down moves from the field into the grid, Up from the top
// row back to it; Escape empties the field.
Item {
    id: page
    required property bool wide
    readonly property int leftInset: wide ? 132 : 20
    readonly property int rightInset: wide ? 108 : 20
    readonly property int columns: wide ? 6 : 3
    // Half the gap between columns on either side of a cell; the grid reaches
    // that far beyond the insets so the outer cards line up with them.
    readonly property int cellPadding: 7
    readonly property int rowGap: 18

    SearchViewState { id: search }

    Rectangle {
        anchors.fill: parent
        color: Theme.screenBackground
    }

    TextField {
        id: field
        objectName: "search-field"
        x: page.leftInset
        // Level with the account button when wide; below it when narrow,
        // where the field reaches under it.
        y: page.wide ? 13 : 76
        width: page.width - page.leftInset - page.rightInset
        height: 56
        leftPadding: 54
        rightPadding: 20
        topPadding: 0
        bottomPadding: 0
        verticalAlignment: TextInput.AlignVCenter
        font.pixelSize: 17
        color: "white"
        placeholderText: search.hint
        placeholderTextColor: Theme.dimText
        selectByMouse: true
        inputMethodHints: Qt.ImhNoPredictiveText
        EnterKey.type: Qt.EnterKeySearch
        Accessible.name: search.hint
        background: Rectangle {
            radius: 18
            color: field.activeFocus ? Qt.rgba(1, 1, 1, 0.13) : Qt.rgba(1, 1, 1, 0.08)
            Behavior on color { ColorAnimation { duration: 120 } }
            Icon {
                anchors.left: parent.left
                anchors.leftMargin: 18
                anchors.verticalCenter: parent.verticalCenter
                name: "search"
                size: 24
                color: Qt.rgba(1, 1, 1, 0.7)
            }
        }
        onTextChanged: search.changed(text)
        onAccepted: search.submit(text)
        Keys.onEscapePressed: (event) => { event.accepted = text.length > 0; clear() }
        Keys.onDownPressed: if (grid.count > 0) grid.enter()
        Component.onCompleted: forceActiveFocus()
    }

    ProgressBar {
        id: progress
        objectName: "search-progress"
        anchors.top: field.bottom
        anchors.topMargin: 10
        x: page.leftInset
        width: field.width
        indeterminate: true
        visible: search.loading
        Accessible.name: qsTr("Searching")
    }

    // Clips the scrolled grid above and below, but leaves room at the sides
    // for a focused card's growth.
    Item {
        anchors.top: progress.bottom
        anchors.topMargin: 10
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        clip: true

        GridView {
            id: grid
            objectName: "search-results"
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            x: page.leftInset - page.cellPadding
            width: field.width + 2 * page.cellPadding
            // Each card is 0.65 as wide as it is high; the gaps are 14 across and 18 down.
            cellWidth: width / page.columns
            cellHeight: (cellWidth - 2 * page.cellPadding) / 0.65 + page.rowGap
            // Above the first row, room for a focused card's growth and glow.
            topMargin: Math.max(page.rowGap / 2, Browse.cardFocusReach(cellWidth - 2 * page.cellPadding, cellHeight - page.rowGap))
            bottomMargin: Math.max(24, Browse.cardFocusReach(cellWidth - 2 * page.cellPadding, cellHeight - page.rowGap) - page.rowGap)
            boundsBehavior: Flickable.StopAtBounds
            model: search.results
            // Beside the last column rather than over it.
            ScrollBar.vertical: PaneScrollBar {
                scrolls: qsTr("results")
                parent: grid.parent
                x: grid.x + grid.width
                y: grid.y
                height: grid.height
            }
            Accessible.role: Accessible.List
            Accessible.name: qsTr("Results")

            // Into the grid from the field: the first cell takes the focus.
            function enter() { currentIndex = 0; forceActiveFocus(Qt.TabFocusReason) }

            // Up from the top row goes back to the field; the grid itself takes
            // the arrows first.
            Keys.priority: Keys.AfterItem
            Keys.onUpPressed: field.forceActiveFocus(Qt.TabFocusReason)

            delegate: FocusScope {
                id: cell
                required property var modelData
                required property int index
                width: grid.cellWidth
                height: grid.cellHeight
                z: activeFocus ? 2 : 0
                onActiveFocusChanged: if (activeFocus) grid.currentIndex = index

                Loader {
                    active: cell.modelData.kind === "title"
                    focus: active
                    x: page.cellPadding
                    width: cell.width - 2 * page.cellPadding
                    height: cell.height - page.rowGap
                    sourceComponent: MediaCard { item: cell.modelData.item; focus: true }
                }
                Loader {
                    active: cell.modelData.kind === "channel"
                    focus: active
                    x: page.cellPadding
                    width: cell.width - 2 * page.cellPadding
                    height: cell.height - page.rowGap
                    sourceComponent: ChannelTile {
                        name: cell.modelData.name
                        logoUrl: cell.modelData.logoUrl
                        focus: true
                        onClicked: search.playChannel(cell.index)
                    }
                }
            }
        }
    }
}
