import QtQuick
import Quillar
import QtQuick.Controls

// The one navigation stack. The navigator drives it through these functions. A screen that
// hides the whole window (a player) says so with `coversWindow: true`; ScreenCover then keeps
// the window frame under it from being drawn.
StackView {
    id: stack
    focus: true
    function pushScreen(url, properties) { return stack.push(url, properties) }
    function replaceScreen(target, url, properties) { return stack.replace(target, url, properties) }
    function closeScreen(item) { return stack.pop(stack.get(item.StackView.index - 1)) }
    function clearScreens() { stack.clear(StackView.Immediate) }

    Binding { target: ScreenCover; property: "covered"; value: stack.currentItem !== null && stack.currentItem.coversWindow === true }
    Binding { target: ScreenCover; property: "moving"; value: stack.busy }
    Binding { target: ScreenCover; property: "window"; value: stack.Window.window }
}
