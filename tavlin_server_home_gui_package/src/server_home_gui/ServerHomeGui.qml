import QtQuick

// The application shell: hosts the pages once start-up is over.
Rectangle {
    color: "#0f1420"

    Text {
        anchors.centerIn: parent
        text: "Tavlin Home"
        color: "#e8ecf5"
        font.pixelSize: 28
    }
}
