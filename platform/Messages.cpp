#include "platform/Messages.h"

#include "app/MainUnit.h"

#include <QCoreApplication>
#include <QEvent>

void PostToMain(int message) {
    if (!Main_Form)
        return;
    QCoreApplication::postEvent(Main_Form, new QEvent(QEvent::Type(message)));
}
