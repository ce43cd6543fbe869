import QtQuick
import Zarid.Ui
import Zarid.Shell

// The one help window of the process ("zarid Help"): opened or brought
// forward by `present()` (Ctrl+/ and the Help menu), first at 750 × 550,
// never narrower than 700 × 500. Dark, like the main window.
Window {
    id: root

    title: "zarid Help"
    width: 750
    height: 550
    minimumWidth: 700
    minimumHeight: 500
    color: Theme.gray191919
    visible: false

    readonly property alias view: content

    function present() {
        if (!visible) show()
        // Headless test platforms stack no windows (and say so for each raise).
        if (Qt.platform.pluginName !== "offscreen" && Qt.platform.pluginName !== "minimal") raise()
        requestActivate()
    }

    HelpWindowView {
        id: content
        objectName: "helpWindowView"
        anchors.fill: parent
    }
}
