import QtQuick
import QtQuick.Controls
import Quillar

// The account button of the browse screen and its menu. The figure on the
// button follows the session; the menu's items are taken when it opens.
Item {
    id: menu
    implicitWidth: 46
    implicitHeight: 46

    AccountMenuState { id: menuState }

    // A soft shadow under the button.
    SoftGlow {
        anchors.fill: button
        anchors.topMargin: 4
        glowRadius: 10
        spread: 0.1
        cornerRadius: 15 + glowRadius
        color: Qt.rgba(0, 0, 0, 0.55)
    }

    AbstractButton {
        id: button
        objectName: "account-button"
        anchors.fill: parent
        focusPolicy: Qt.StrongFocus
        hoverEnabled: true
        Accessible.role: Accessible.ButtonMenu
        Accessible.name: menuState.tip
        ToolTip.visible: (hovered || visualFocus) && !popup.visible
        ToolTip.delay: 500
        ToolTip.text: menuState.tip
        onClicked: popup.open()
        Keys.onReturnPressed: popup.open()
        Keys.onEnterPressed: popup.open()

        background: Rectangle {
            radius: 15
            color: button.down ? "#C40812" : Theme.brand
            border.width: button.visualFocus ? 3 : 1
            border.color: button.visualFocus ? "white" : Qt.rgba(1, 1, 1, 0.22)
        }
        contentItem: Icon {
            objectName: "account-button-icon"
            name: menuState.buttonIcon
            size: 26
        }
    }

    Popup {
        id: popup
        objectName: "account-popup"
        y: 48
        x: menu.width - width
        width: 280
        padding: 0
        topPadding: 6
        bottomPadding: 6
        focus: true
        onAboutToShow: menuState.prepare()

        background: Rectangle {
            color: Theme.menuSurface
            radius: 14
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.08)
        }

        contentItem: Column {
            Item {
                width: popup.width
                height: Math.max(48, header.implicitHeight + 16)
                Column {
                    id: header
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.leftMargin: 18
                    anchors.rightMargin: 18
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Label {
                        width: parent.width
                        text: menuState.headerTitle
                        textFormat: Text.PlainText
                        color: "white"
                        font.pixelSize: 15
                        font.bold: true
                        elide: Text.ElideRight
                    }
                    Label {
                        width: parent.width
                        visible: text !== ""
                        text: menuState.headerDetail
                        textFormat: Text.PlainText
                        color: Theme.dimText
                        font.pixelSize: 13
                        font.bold: true
                        elide: Text.ElideRight
                    }
                }
            }
            Item {
                width: popup.width
                height: 16
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    height: 1
                    color: Qt.rgba(1, 1, 1, 0.1)
                }
            }
            Repeater {
                model: menuState.entries
                ItemDelegate {
                    id: entry
                    required property var modelData
                    required property int index
                    width: popup.width
                    height: 48
                    focus: index === 0
                    focusPolicy: Qt.StrongFocus
                    text: modelData.text
                    Accessible.role: Accessible.MenuItem
                    Accessible.name: modelData.text
                    onClicked: { popup.close(); menuState.choose(modelData.value) }
                    Keys.onReturnPressed: entry.clicked()
                    Keys.onEnterPressed: entry.clicked()
                    Keys.onDownPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                    Keys.onUpPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                    background: Rectangle {
                        color: entry.visualFocus ? Qt.rgba(1, 1, 1, 0.12)
                             : entry.down ? Qt.rgba(1, 1, 1, 0.10)
                             : entry.hovered ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
                    }
                    contentItem: Row {
                        spacing: 14
                        leftPadding: 6
                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: entry.modelData.icon
                            size: 22
                        }
                        Label {
                            anchors.verticalCenter: parent.verticalCenter
                            text: entry.modelData.text
                            textFormat: Text.PlainText
                            color: "white"
                            font.pixelSize: 15
                            Accessible.ignored: true
                        }
                    }
                }
            }
        }
    }
}
