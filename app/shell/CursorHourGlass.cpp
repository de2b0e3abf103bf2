/*
 * Sets Qt's wait cursor as the override cursor in the constructor and restores it in the
 * destructor, but only when a GUI application exists.
 */
#include "app/shell/CursorHourGlass.h"

#include <QCursor>
#include <QGuiApplication>

namespace anvira {

TCursorHourGlass::TCursorHourGlass() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        set_ = true;
    }
}

TCursorHourGlass::~TCursorHourGlass() {
    if (set_ && QCoreApplication::instance())
        QGuiApplication::restoreOverrideCursor();
}

} // namespace anvira
