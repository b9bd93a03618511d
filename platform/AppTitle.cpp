#include "platform/AppTitle.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace {

// Qt joins caption and application title this way on X11.
const QString kSeparator = QStringLiteral(" \u2014 ");

// The window system takes the title when a window is created and never asks again, so a
// changed application title must be handed to every window that exists.
void showTitle(QWidget& window) {
    QWindow* handle = window.windowHandle();
    if (!handle)
        return; // not created yet: it gets the title when it is first shown
    const QString text = TitleBarText(window);
    if (handle->title() != text)
        handle->setTitle(text);
}

// Gives a window that is shown the title of the moment: one that was hidden when the title
// changed, or whose caption Qt handed to the window system again on creation.
class TitleFollower : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow())
                showTitle(*widget);
        }
        return false;
    }
};

void followTitle() {
    static QPointer<QObject> follower; // one per application object, owned by it
    if (follower || !qApp)
        return;
    follower = new TitleFollower(qApp);
    qApp->installEventFilter(follower);
}

} // namespace

void SetAppTitle(const QString& title) {
    QGuiApplication::setApplicationDisplayName(title);
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    followTitle();
    for (QWidget* window : QApplication::topLevelWidgets())
        showTitle(*window);
}

QString AppTitle() {
    return QGuiApplication::applicationDisplayName();
}

QString TitleBarText(const QWidget& window) {
    const QString caption = window.windowTitle();
    const QString title = AppTitle();
    if (caption.isEmpty() || title.isEmpty())
        return caption.isEmpty() ? title : caption;
    return caption + kSeparator + title;
}
