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
        // Named as a type, not by its file, so that it is compiled with this root while
        // start-up restores the session, rather than when the stack first makes it.
        initialItem: Component { BrowseScreen {} }
        Component.onCompleted: AppNavigator.attach(stack)
    }
}
