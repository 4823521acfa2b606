import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillar

// The account page: the signed-in user, the membership and signing out. While
// nobody is signed in it is the sign-in form, and closing the form closes it.
Page {
    id: screen
    background: Rectangle { color: Theme.screenBackground }

    AccountScreenState { id: account }
    ScreenBack { onTriggered: account.back() }
    Keys.onPressed: (event) => event.accepted = FocusMap.arrow(screen, event.key, event.modifiers)

    Component {
        id: signInContent
        AuthScreen {}
    }

    Component {
        id: accountContent
        Item {
            id: details
            // The page's state, for everything on it.
            readonly property AccountScreenState screenState: account
            Rectangle {
                id: topBar
                width: parent.width
                height: 64
                color: Theme.surface
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    anchors.rightMargin: 16
                    spacing: 8
                    ToolButton {
                        focusPolicy: Qt.StrongFocus
                        contentItem: Icon { name: "arrow_back" }
                        background: PressShade { round: true }
                        Accessible.name: qsTr("Back")
                        ToolTip.visible: hovered || visualFocus
                        ToolTip.text: qsTr("Back")
                        onClicked: details.screenState.back()
                    }
                    Label {
                        Layout.fillWidth: true
                        text: qsTr("Account")
                        color: "white"
                        font.pixelSize: 20
                        font.bold: true
                        Accessible.role: Accessible.Heading
                    }
                }
            }

            Flickable {
                anchors.top: topBar.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                contentWidth: width
                contentHeight: column.implicitHeight + 64
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: PaneScrollBar { scrolls: qsTr("account") }

                ColumnLayout {
                    id: column
                    y: 36
                    width: Math.min(600, parent.width - 48)
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 12

                    Rectangle {
                        objectName: "account-avatar"
                        Layout.alignment: Qt.AlignHCenter
                        width: 96
                        height: 96
                        radius: 48
                        color: Theme.brand
                        Label {
                            anchors.centerIn: parent
                            text: Session.avatarLetter
                            textFormat: Text.PlainText
                            color: "white"
                            font.pixelSize: 44
                            font.weight: Font.Black
                        }
                    }
                    Label {
                        Layout.fillWidth: true
                        Layout.topMargin: 6
                        text: Session.userName
                        textFormat: Text.PlainText
                        color: "white"
                        font.pixelSize: 28
                        font.weight: Font.Black
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                    }
                    Label {
                        Layout.fillWidth: true
                        visible: text !== "" && text !== Session.userName
                        text: Session.userEmail
                        textFormat: Text.PlainText
                        color: Theme.dimText
                        font.pixelSize: 16
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                    }

                    Rectangle {
                        objectName: "membership-card"
                        Layout.fillWidth: true
                        Layout.topMargin: 20
                        implicitHeight: membership.implicitHeight + 36
                        radius: 18
                        color: Theme.surface
                        border.width: 1
                        border.color: Qt.rgba(1, 0.784, 0.341, 0.28)
                        RowLayout {
                            id: membership
                            anchors.fill: parent
                            anchors.margins: 18
                            spacing: 16
                            Icon { name: "workspace_premium"; size: 34; color: Theme.gold }
                            Column {
                                Layout.fillWidth: true
                                spacing: 4
                                Label {
                                    width: parent.width
                                    text: details.screenState.membershipTitle
                                    textFormat: Text.PlainText
                                    color: "white"
                                    font.pixelSize: 17
                                    font.bold: true
                                }
                                Label {
                                    width: parent.width
                                    text: details.screenState.membershipDetail
                                    textFormat: Text.PlainText
                                    color: Theme.dimText
                                    font.pixelSize: 14
                                    wrapMode: Text.Wrap
                                }
                            }
                        }
                    }

                    AccountRow {
                        Layout.fillWidth: true
                        Layout.topMargin: 8
                        text: qsTr("My List")
                        iconName: "bookmark_border"
                        chevron: true
                    }
                    AccountRow {
                        objectName: "clear-viewing-history"
                        Layout.fillWidth: true
                        visible: details.screenState.historyShown
                        text: details.screenState.clearHistoryLabel
                        iconName: "history"
                        onClicked: details.screenState.askClearHistory()
                    }
                    AccountRow {
                        Layout.fillWidth: true
                        text: qsTr("Sign out")
                        iconName: "logout"
                        onClicked: details.screenState.signOut()
                    }
                }
            }

            Dialog {
                objectName: "clear-history-confirmation"
                anchors.centerIn: parent
                width: Math.min(460, parent.width - 48)
                modal: true
                visible: details.screenState.confirmingClear
                title: details.screenState.clearQuestion
                Accessible.name: details.screenState.clearQuestion
                // Through the page's own id: a close while this content is torn down still reaches it.
                onClosed: account.cancelClearHistory()
                background: Rectangle { radius: 18; color: Theme.surface }
                Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.6) }
                header: Label {
                    padding: 20
                    bottomPadding: 0
                    text: details.screenState.clearQuestion
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 19
                    font.bold: true
                }
                contentItem: Label {
                    text: details.screenState.clearDetail
                    textFormat: Text.PlainText
                    color: Theme.dimText
                    font.pixelSize: 15
                    wrapMode: Text.Wrap
                }
                footer: Row {
                    padding: 20
                    topPadding: 0
                    spacing: 12
                    layoutDirection: Qt.RightToLeft
                    width: parent ? parent.width : implicitWidth
                    PrimaryButton {
                        objectName: "clear-history-confirm"
                        text: details.screenState.clearConfirmLabel
                        onClicked: details.screenState.confirmClearHistory()
                    }
                    PrimaryButton {
                        objectName: "clear-history-cancel"
                        text: details.screenState.cancelLabel
                        secondary: true
                        onClicked: details.screenState.cancelClearHistory()
                    }
                }
            }
        }
    }

    Loader {
        anchors.fill: parent
        focus: true
        sourceComponent: account.showsAccount ? accountContent : signInContent
    }
}
