import QtQuick

// Root view: the splash while start-up runs, then the shell for good.
Item {
    id: root

    Loader {
        anchors.fill: parent
        source: appLoader.started ? "qrc:/tavlin/ServerHomeGui.qml" : "qrc:/tavlin/SplashScreen.qml"
    }
}
