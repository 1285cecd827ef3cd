// SPDX-License-Identifier: GPL-3.0-or-later
// The peer of the start-up benchmark: a bare Qt Widgets program that starts
// its application object, lets the event loop turn once and ends.
#include <QApplication>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}
