import QtQuick
import Quillar
import QtQuick.Controls

Page {
    background: Rectangle { color: Theme.screenBackground }
    Label { anchors.centerIn: parent; text: "Quillar"; font.pixelSize: 32 }
}
