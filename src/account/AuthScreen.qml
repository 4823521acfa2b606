import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillar

// Sign-in and registration on one form. Closes with true after a successful
// answer, with no value by the back arrow.
Page {
    id: screen
    background: Rectangle {
        color: Theme.screenBackground
        // The red glow from the top right: a picture both drawings draw alike.
        RadialGlow {
            objectName: "sign-in-glow"
            anchors.fill: parent
            center: Qt.point(width * 0.95, 0)
            horizontalRadius: Math.max(width, height) * 0.75
            verticalRadius: Math.max(width, height) * 0.6
            color: Qt.rgba(0.898, 0.035, 0.078, 0.42)
            middleColor: Qt.rgba(0.898, 0.035, 0.078, 0.08)
        }
    }

    AuthScreenState { id: auth }
    ScreenBack { onTriggered: auth.back() }

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, card.implicitHeight + 64)
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: PaneScrollBar { scrolls: qsTr("sign-in form") }

        Rectangle {
            id: card
            width: Math.min(440, parent.width - 32)
            implicitHeight: form.implicitHeight + 56
            height: implicitHeight
            anchors.centerIn: parent
            radius: 24
            color: Qt.rgba(0.067, 0.082, 0.114, 0.92)
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.08)

            ColumnLayout {
                id: form
                anchors.fill: parent
                anchors.margins: 28
                spacing: 14

                RowLayout {
                    Layout.fillWidth: true
                    ToolButton {
                        id: backButton
                        focusPolicy: Qt.StrongFocus
                        contentItem: Icon { name: "arrow_back" }
                        background: PressShade { round: true }
                        Accessible.name: qsTr("Back")
                        ToolTip.visible: hovered || visualFocus
                        ToolTip.text: qsTr("Back")
                        onClicked: auth.back()
                    }
                    Item { Layout.fillWidth: true }
                    Image {
                        Layout.preferredWidth: 100
                        Layout.preferredHeight: 34
                        source: Assets.logo
                        // Decoded small (twice its tallest drawn height, for dense screens), not at 626 x 123.
                        sourceSize.height: 68
                        fillMode: Image.PreserveAspectFit
                        Accessible.role: Accessible.Graphic
                        Accessible.name: "Quillar"
                    }
                }

                Label {
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    text: auth.title
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 32
                    font.weight: Font.Black
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.Heading
                }
                Label {
                    Layout.fillWidth: true
                    Layout.bottomMargin: 8
                    text: auth.subtitle
                    textFormat: Text.PlainText
                    color: Theme.dimText
                    font.pixelSize: 15
                    wrapMode: Text.Wrap
                }

                AuthField {
                    Layout.fillWidth: true
                    visible: auth.registerMode
                    label: qsTr("Full name")
                    iconName: "person"
                    text: auth.name
                    onEdited: (value) => auth.name = value
                }
                AuthField {
                    id: emailField
                    Layout.fillWidth: true
                    label: qsTr("Email address")
                    iconName: "email"
                    inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                    text: auth.email
                    onEdited: (value) => auth.email = value
                }
                AuthField {
                    Layout.fillWidth: true
                    label: qsTr("Password")
                    iconName: "lock"
                    echoMode: auth.obscured ? TextInput.Password : TextInput.Normal
                    inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                    text: auth.password
                    onEdited: (value) => auth.password = value
                    onAccepted: auth.submit()
                    trailing: ToolButton {
                        focusPolicy: Qt.StrongFocus
                        contentItem: Icon { name: auth.eyeIcon; size: 22; color: Qt.rgba(1, 1, 1, 0.8) }
                        background: PressShade { round: true }
                        Accessible.name: auth.eyeText
                        ToolTip.visible: hovered || visualFocus
                        ToolTip.text: auth.eyeText
                        onClicked: auth.toggleObscured()
                    }
                }
                AuthField {
                    Layout.fillWidth: true
                    visible: auth.registerMode
                    label: qsTr("Country code")
                    iconName: "public"
                    inputMethodHints: Qt.ImhPreferUppercase
                    text: auth.countryCode
                    onEdited: (value) => auth.countryCode = value
                }

                Label {
                    Layout.fillWidth: true
                    visible: auth.errorText !== ""
                    text: auth.errorText
                    textFormat: Text.PlainText
                    color: Theme.errorText
                    font.pixelSize: 14
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.AlertMessage
                }

                Button {
                    id: submitButton
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    Layout.preferredHeight: 54
                    enabled: !auth.busy
                    focusPolicy: Qt.StrongFocus
                    text: auth.submitText
                    Accessible.name: auth.submitText
                    onClicked: auth.submit()
                    Keys.onReturnPressed: auth.submit()
                    Keys.onEnterPressed: auth.submit()
                    contentItem: Item {
                        Label {
                            anchors.centerIn: parent
                            visible: !auth.busy
                            text: auth.submitText
                            textFormat: Text.PlainText
                            color: "white"
                            font.pixelSize: 16
                            font.bold: true
                        }
                        BusyIndicator {
                            anchors.centerIn: parent
                            width: 20
                            height: 20
                            padding: 0
                            visible: auth.busy
                            running: auth.busy
                            Material.accent: "white"
                        }
                    }
                    background: Rectangle {
                        radius: 14
                        color: submitButton.down ? "#C40812" : Theme.brand
                        opacity: auth.busy ? 0.75 : 1
                        border.width: submitButton.visualFocus ? 2 : 0
                        border.color: "white"
                    }
                }

                Button {
                    Layout.alignment: Qt.AlignHCenter
                    flat: true
                    focusPolicy: Qt.StrongFocus
                    text: auth.switchText
                    Accessible.name: auth.switchText
                    Material.foreground: "white"
                    font.capitalization: Font.MixedCase
                    background: PressShade { implicitWidth: 64; implicitHeight: 36 }
                    onClicked: auth.switchMode()
                    Keys.onReturnPressed: auth.switchMode()
                }
            }
        }
    }

    Component.onCompleted: emailField.input.forceActiveFocus()
}
