import QtQuick
import Quillar
import QtQuick.Controls
import QtQuick.Controls.Material

// The main window. It stays empty (black) until start-up attaches the app.
Window {
    id: window
    property bool attached: false
    // The app's root, compiled by the host while start-up runs and set when it attaches.
    property Component app
    color: "black"
    Material.theme: Material.Dark
    Material.primary: Theme.brand
    Material.accent: Theme.brand
    Material.background: Theme.screenBackground
    Material.foreground: "white"

    Loader {
        objectName: "app-root"
        anchors.fill: parent
        active: window.attached
        focus: true
        sourceComponent: window.app
    }
}
