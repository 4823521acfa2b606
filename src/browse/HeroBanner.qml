import QtQuick
import QtQuick.Controls
import Quillar

// The featured title across the top of the home page: its backdrop under two
// shades, and its title, info line, overview and two buttons at the bottom left.
Item {
    id: hero
    property var item
    property bool wide: Browse.isWide(Window.width)

    height: wide ? 560 : 500
    Accessible.role: Accessible.Grouping
    Accessible.name: item ? item.title : ""

    NetworkImage {
        anchors.fill: parent
        source: hero.item ? hero.item.backdropUrl : ""
        fallback: Component { Rectangle { color: Theme.surface } }
    }
    // Into the page colour at the bottom edge.
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.0; color: "transparent" }
            GradientStop { position: 0.55; color: Qt.rgba(0.027, 0.035, 0.051, 0.25) }
            GradientStop { position: 1.0; color: Theme.screenBackground }
        }
    }
    // Darker on the left, behind the text.
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0.0; color: Qt.rgba(0.027, 0.035, 0.051, 0.82) }
            GradientStop { position: 1.0; color: "transparent" }
        }
    }

    Column {
        id: textBlock
        anchors.left: parent.left
        anchors.leftMargin: hero.wide ? 140 : 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 54
        width: Math.min(600, hero.width - anchors.leftMargin - 24)

        Label {
            width: parent.width
            text: hero.item ? hero.item.title : ""
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: hero.wide ? 48 : 34
            font.weight: Font.Black
            lineHeight: 0.95
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Label {
            width: parent.width
            topPadding: 14
            text: hero.item ? hero.item.infoLine : ""
            textFormat: Text.PlainText
            color: Theme.infoGreen
            font.pixelSize: 15
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
        Label {
            width: parent.width
            topPadding: 12
            text: hero.item ? hero.item.overview : ""
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.86)
            font.pixelSize: 15
            lineHeight: 1.15
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
        }
        Item { width: 1; height: 20 }
        Row {
            spacing: 12
            PrimaryButton {
                text: qsTr("Play")
                iconName: "play_arrow"
                onClicked: Browse.openDetail(hero.item)
                onActiveFocusChanged: if (activeFocus) Browse.ensureVisible(this)
            }
            PrimaryButton {
                text: qsTr("More info")
                iconName: "info_outline"
                secondary: true
                onClicked: Browse.openDetail(hero.item)
                onActiveFocusChanged: if (activeFocus) Browse.ensureVisible(this)
            }
        }
    }
}
