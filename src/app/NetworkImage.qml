import QtQuick
import Quillar

// An image loaded from the network through the app's disk cache. `fallback` is
// shown when the address is empty or the image cannot be loaded; nothing shows
// while it loads. The picture is decoded at the size it is drawn (the engine
// asks for it in device pixels), and only once that size is known. Cropped to
// fill (the default), it is cut to the item's shape as it is decoded, with its
// corners rounded by `radius`: no layer or mask is drawn for either.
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
        sourceSize: Qt.size(Math.ceil(root.width), Math.ceil(root.height))
        visible: status === Image.Ready
        source: address.address
    }
    // Pictures hidden under a player let their decoded image and texture go while it plays;
    // they are asked for again when their page shows (from the pixmap or the disk cache).
    // Pictures shown over the video keep theirs.
    PictureAddress {
        id: address
        source: root.source
        cropped: image.fillMode === Image.PreserveAspectCrop
        radius: root.radius
        devicePixelRatio: Screen.devicePixelRatio
        size: Qt.size(root.width, root.height)
        released: ScreenCover.hidden && !root.visible
    }
    Loader {
        anchors.fill: parent
        active: root.failed && root.fallback !== null
        sourceComponent: root.fallback
    }
}
