import QtQuick
import QtQuick.Controls
import Quillar

// The pagination row of an archive page: first, previous, "Page n of m · t
// titles", next, last. The row is a focus scope, so a button that is disabled
// while a page loads hands the focus to the row and gets it back afterwards;
// when that button stays disabled (the last page reached), its neighbour in
// the row takes it.
FocusScope {
    id: pager
    required property RemoteArchiveState archive

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    Connections {
        target: pager.archive
        function onLoadChanged() { if (pager.archive.status !== RemoteArchiveState.Loading) Qt.callLater(pager.keepFocus) }
    }
    function keepFocus() {
        if (!activeFocus || first.activeFocus || previous.activeFocus || next.activeFocus || last.activeFocus)
            return
        const order = [next, last, previous, first]
        for (let i = 0; i < order.length; ++i)
            if (order[i].enabled) { order[i].forceActiveFocus(Qt.TabFocusReason); return }
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6

        DetailIconButton {
            id: first
            diameter: 40
            opacity: enabled ? 1 : 0.38
            iconName: "first_page"
            toolTip: qsTr("First page")
            enabled: pager.archive.canGoBack
            onClicked: pager.archive.firstPage()
        }
        DetailIconButton {
            id: previous
            diameter: 40
            opacity: enabled ? 1 : 0.38
            iconName: "chevron_left"
            toolTip: qsTr("Previous page")
            enabled: pager.archive.canGoBack
            onClicked: pager.archive.previousPage()
        }
        Label {
            objectName: "page-text"
            anchors.verticalCenter: parent.verticalCenter
            leftPadding: 10
            rightPadding: 10
            horizontalAlignment: Text.AlignHCenter
            text: pager.archive.pageText
            color: "white"
            font.pixelSize: 14
        }
        DetailIconButton {
            id: next
            diameter: 40
            opacity: enabled ? 1 : 0.38
            iconName: "chevron_right"
            toolTip: qsTr("Next page")
            enabled: pager.archive.canGoForward
            onClicked: pager.archive.nextPage()
        }
        DetailIconButton {
            id: last
            diameter: 40
            opacity: enabled ? 1 : 0.38
            iconName: "last_page"
            toolTip: qsTr("Last page")
            enabled: pager.archive.canGoForward
            onClicked: pager.archive.lastPage()
        }
    }
}
