import QtQuick
import QtQuick.Controls

// The vertical scroll bar of a scrolling pane, shown while its content overflows. Assistive
// tools find it by what it scrolls ("Scroll filters").
ScrollBar {
    // What the bar scrolls, in a few words.
    property string scrolls
    policy: ScrollBar.AsNeeded
    Accessible.name: qsTr("Scroll %1").arg(scrolls)
}
