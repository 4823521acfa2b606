import QtQuick
import QtQuick.Controls
import Quillar

// The entries of one archive page as a grid whose column count follows the
// window width. Cells are made as they scroll into view. The arrow keys move
// the focus from card to card; only the current card is in the Tab chain, so
// Tab leaves the grid for the pagination row.
GridView {
    id: grid
    required property RemoteArchiveState archive
    // Room around each card for its focus growth.
    readonly property int cellPadding: 8
    // Above the first row and below the last, room for a focused card's growth and glow.
    readonly property real focusRoom: Math.max(cellPadding, Browse.cardFocusReach(cellWidth - 2 * cellPadding, cellHeight - 2 * cellPadding) - cellPadding)

    objectName: "archive-grid"
    clip: true
    topMargin: focusRoom
    bottomMargin: focusRoom
    cellWidth: Math.floor(width / archive.columns)
    cellHeight: Math.round(cellWidth / archive.cellAspect)
    model: archive.items
    keyNavigationEnabled: true
    boundsBehavior: Flickable.StopAtBounds
    highlightMoveDuration: 120
    Accessible.role: Accessible.List
    Accessible.name: archive.title
    ScrollBar.vertical: PaneScrollBar { scrolls: qsTr("titles") }

    onCurrentIndexChanged: if (activeFocus && currentItem) currentItem.forceActiveFocus(Qt.TabFocusReason)

    delegate: archive.live ? channelCell : posterCell

    Component {
        id: posterCell
        FocusScope {
            required property var modelData
            required property int index
            width: grid.cellWidth
            height: grid.cellHeight
            z: activeFocus ? 2 : 0
            activeFocusOnTab: GridView.isCurrentItem
            onActiveFocusChanged: if (activeFocus) grid.currentIndex = index
            MediaCard {
                anchors.fill: parent
                anchors.margins: grid.cellPadding
                focus: true
                activeFocusOnTab: false
                item: parent.modelData
            }
        }
    }
    Component {
        id: channelCell
        FocusScope {
            id: cell
            required property var modelData
            required property int index
            width: grid.cellWidth
            height: grid.cellHeight
            z: activeFocus ? 2 : 0
            activeFocusOnTab: GridView.isCurrentItem
            onActiveFocusChanged: if (activeFocus) grid.currentIndex = index
            ChannelCard {
                anchors.fill: parent
                anchors.margins: grid.cellPadding
                focus: true
                activeFocusOnTab: false
                name: cell.modelData.name
                logoUrl: cell.modelData.logoUrl
                detailLine: cell.modelData.detailLine
                onActivated: grid.archive.open(cell.index)
            }
        }
    }
}
