import QtQuick
import Quillar
import QtQuick.Controls

// The application root: the window frame around the navigation stack, whose
// first screen is the browse screen.
DesktopShell {
    id: app
    NavigationStack {
        id: stack
        objectName: "navigation-stack"
        anchors.fill: parent
        initialItem: "qrc:/qt/qml/Quillar/BrowseScreen.qml"
        Component.onCompleted: AppNavigator.attach(stack)
    }
}
