import QtQuick

// Shown while the program starts: the name, gently pulsing.
Rectangle {
    id: splash
    color: "#0f1420"

    Text {
        id: title
        anchors.centerIn: parent
        text: "Tavlin Home"
        color: "#e8ecf5"
        font.pixelSize: 40
        font.weight: Font.DemiBold

        SequentialAnimation on opacity {
            loops: Animation.Infinite
            running: splash.visible
            NumberAnimation { from: 1.0; to: 0.4; duration: 1000; easing.type: Easing.InOutQuad }
            NumberAnimation { from: 0.4; to: 1.0; duration: 1000; easing.type: Easing.InOutQuad }
        }
    }
}
