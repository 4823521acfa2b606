import QtQuick
import QtQuick.Controls

// A tooltip whose text is shown as plain text: the attached ToolTip guesses
// rich text, and a tooltip may carry text from the service.
ToolTip {
    id: tip
    contentItem: Label {
        text: tip.text
        textFormat: Text.PlainText
        font: tip.font
        wrapMode: Text.Wrap
    }
}
