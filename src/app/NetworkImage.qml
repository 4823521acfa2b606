import QtQuick
import Quillar

// An image loaded from the network through the app's disk cache. `fallback` is
// shown when the address is empty or the image cannot be loaded; nothing shows
// while it loads. The picture is decoded at the size it is drawn; with a
// `radius` its corners are cut round as it is decoded (no layer or mask is
// drawn for it), and it fills the item, cropped to its centre.
Item {
    id: root
    property string source
    property alias fillMode: image.fillMode
    property alias status: image.status
    property Component fallback
    property real radius: 0
    readonly property bool failed: image.status === Image.Error || root.source === ""

    Image {
        id: image
        anchors.fill: parent
        asynchronous: true
        cache: true
        fillMode: Image.PreserveAspectCrop
        // Decoded at the size it is drawn, not at the picture's full resolution.
        sourceSize: Qt.size(Math.ceil(root.width * Screen.devicePixelRatio),
                            Math.ceil(root.height * Screen.devicePixelRatio))
        visible: status === Image.Ready
        source: root.source === "" ? ""
              : "image://net/" + (root.radius > 0 && root.width > 0
                                  ? "rounded/" + root.radius + "/" + root.width + "/" : "")
                + encodeURIComponent(root.source)
    }
    Loader {
        anchors.fill: parent
        active: root.failed && root.fallback !== null
        sourceComponent: root.fallback
    }
}
