import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillar

// The window frame: our own title bar above the whole navigation stack, and a
// resize border around it. The bar goes away in full screen.
Rectangle {
    id: shell
    default property alias content: contentArea.data
    // Under a screen that hides the window (a player) the background is never seen: not drawn.
    color: ScreenCover.hidden ? "transparent" : Theme.frame

    DesktopShellState { id: shellState }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            id: titleBar
            objectName: "desktop-title-bar"
            visible: !shellState.fullscreen
            Layout.fillWidth: true
            Layout.preferredHeight: 44
            color: Theme.frame
            Accessible.role: Accessible.TitleBar
            Accessible.name: "Quillar"

            RowLayout {
                anchors.fill: parent
                spacing: 0

                Item {
                    id: dragArea
                    objectName: "desktop-drag-area"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Image {
                        objectName: "desktop-logo"
                        anchors.left: parent.left
                        anchors.leftMargin: 14
                        anchors.verticalCenter: parent.verticalCenter
                        source: Assets.logo
                        // Decoded small (twice its tallest drawn height, for dense screens), not at 626 x 123.
                        sourceSize.height: 68
                        height: 22
                        fillMode: Image.PreserveAspectFit
                        Accessible.role: Accessible.Graphic
                        Accessible.name: "Quillar"
                    }
                    DragHandler {
                        target: null
                        onActiveChanged: if (active) shellState.startDrag()
                    }
                    TapHandler {
                        onDoubleTapped: shellState.dragAreaDoubleClicked()
                    }
                }
                TitleBarButton {
                    iconName: "fullscreen"
                    tip: qsTr("Full screen (F11)")
                    onClicked: shellState.toggleFullScreen()
                }
                TitleBarButton {
                    iconName: "remove"
                    tip: qsTr("Minimize")
                    onClicked: shellState.minimize()
                }
                TitleBarButton {
                    iconName: shellState.maximized ? "filter_none" : "crop_square"
                    tip: shellState.maximized ? qsTr("Restore") : qsTr("Maximize")
                    onClicked: shellState.toggleMaximized()
                }
                TitleBarButton {
                    iconName: "close"
                    tip: qsTr("Close")
                    onClicked: shellState.close()
                }
            }
        }

        Item {
            id: contentArea
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
        }
    }

    SnackBar {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
    }

    ResizeBorder {
        shell: shellState
    }
}
