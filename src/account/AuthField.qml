import QtQuick
import QtQuick.Controls
import Quillar

// One labelled input of the sign-in form: a filled, rounded box with a leading
// icon, the label above the text, and an optional trailing control.
Rectangle {
    id: field
    property string label
    property string iconName
    property alias text: input.text
    property alias echoMode: input.echoMode
    property alias inputMethodHints: input.inputMethodHints
    property alias input: input
    property alias trailing: trailingSlot.data
    signal edited(string value)
    signal accepted()

    implicitHeight: 62
    radius: 14
    color: input.activeFocus ? Qt.rgba(1, 1, 1, 0.11) : Qt.rgba(1, 1, 1, 0.07)
    border.width: input.activeFocus ? 2 : 0
    border.color: Theme.brand
    Behavior on color { ColorAnimation { duration: 120 } }
    // A hidden-text input does not publish its name to assistive tools, so the
    // box around it carries the label there.
    Accessible.role: Accessible.Grouping
    Accessible.name: input.echoMode === TextInput.Normal ? "" : field.label

    // A tap anywhere in the box puts the cursor in the input.
    TapHandler { onTapped: input.forceActiveFocus(Qt.MouseFocusReason) }

    Icon {
        id: leading
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        name: field.iconName
        size: 22
        color: Qt.rgba(1, 1, 1, 0.7)
    }
    Label {
        id: caption
        anchors.left: leading.right
        anchors.leftMargin: 14
        anchors.top: parent.top
        anchors.topMargin: 9
        text: field.label
        textFormat: Text.PlainText
        color: input.activeFocus ? "#FF6B74" : Theme.dimText
        font.pixelSize: 12
        Accessible.ignored: true
    }
    TextField {
        id: input
        anchors.left: caption.left
        anchors.right: trailingSlot.left
        anchors.rightMargin: 8
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 4
        leftPadding: 0
        rightPadding: 0
        topPadding: 2
        bottomPadding: 6
        font.pixelSize: 16
        color: "white"
        selectByMouse: true
        passwordCharacter: "•"
        background: null
        Accessible.name: field.label
        onTextEdited: field.edited(text)
        onAccepted: field.accepted()
    }
    Item {
        id: trailingSlot
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
    }
}
