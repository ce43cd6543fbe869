import QtQuick

Window {
    id: root
    title: "zarid"
    width: 1200
    height: 800
    minimumWidth: 900
    minimumHeight: 700
    visible: true
    color: "#191919"
}
