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

// The follower watches each window itself, not the whole application: the title is often set
// while an application event filter runs, and one added during that pass makes Qt call the
// others twice.
QObject* follower() {
    static QPointer<QObject> one; // one per application object, owned by it
    if (!one)
        one = new TitleFollower(qApp);
    return one;
}

} // namespace

void SetAppTitle(const QString& title) {
    QGuiApplication::setApplicationDisplayName(title);
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        window->installEventFilter(follower()); // once: Qt drops an earlier copy first
        showTitle(*window);
    }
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
