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
        // The address holds the corner radius in the pixels the picture is decoded at, not
        // the item's size: a resized item asks again through its decode size alone, once, at
        // the new size. The address is written once the current changes have settled (a
        // delayed binding): written from inside them, a picture the cache already holds would
        // finish loading at once, and the image's size notification would wake this binding
        // while it writes (a binding loop).
        // While a player hides the window, a picture that is not shown (on a page under the
        // player) lets its decoded image and texture go; it is asked for again when its page
        // shows (from the pixmap or the disk cache). Pictures shown over the video keep theirs.
        Binding on source {
            delayed: true
            value: root.source === "" || image.sourceSize.width <= 0
                   || image.sourceSize.height <= 0 || (ScreenCover.hidden && !root.visible) ? ""
                 : "image://net/" + (image.fillMode === Image.PreserveAspectCrop
                                     ? "fill/" + root.radius * Screen.devicePixelRatio + "/" : "")
                   + encodeURIComponent(root.source)
        }
    }
    Loader {
        anchors.fill: parent
        active: root.failed && root.fallback !== null
        sourceComponent: root.fallback
    }
}
