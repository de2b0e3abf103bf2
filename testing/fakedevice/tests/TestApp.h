// The Qt application the fake device's tests run their sockets and processes in: made once,
// on first use, unless the test program has one already.
#pragma once

#include <QCoreApplication>

namespace fakedevicetest {

inline QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "fakedevice_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return app ? *app : *QCoreApplication::instance();
}

} // namespace fakedevicetest
