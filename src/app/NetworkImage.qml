import QtQuick
import Quillar

// An image loaded through the app's disk cache. `fallback` is shown when the
// address is empty or the image cannot be loaded; nothing shows while loading.
Item {
    id: root
    property alias source: image.source
    property alias fillMode: image.fillMode
    property alias status: image.status
    property Component fallback
    readonly property bool failed: image.status === Image.Error
                                   || image.source.toString() === ""

    Image {
        id: image
        anchors.fill: parent
        asynchronous: true
        cache: true
        fillMode: Image.PreserveAspectCrop
        visible: status === Image.Ready
        sourceSize.width: root.width > 0 ? Math.ceil(root.width * 2) : undefined
    }
    Loader {
        anchors.fill: parent
        active: root.failed && root.fallback !== null
        sourceComponent: root.fallback
    }
}
