import QtQuick
import Quillar
import QtQuick.Controls

// The one navigation stack. The navigator drives it through these functions.
StackView {
    id: stack
    focus: true
    function pushScreen(url, properties) { return stack.push(url, properties) }
    function replaceScreen(target, url, properties) { return stack.replace(target, url, properties) }
    function closeScreen(item) { return stack.pop(stack.get(item.StackView.index - 1)) }
    function clearScreens() { stack.clear(StackView.Immediate) }
}
