#pragma once

#include <QObject>
#include <functional>

// The application's message hook: an event filter on the application object that sees every
// posted message addressed to the target before it is dispatched. A message is an event whose type
// lies in the user range; its number is the type. When the handler sets handled, the message is
// not dispatched. Other events pass untouched.
class MessageHook : public QObject {
public:
    using Handler = std::function<void(int message, bool& handled)>;

    // Installs itself on the application object; removed again when destroyed.
    MessageHook(QObject* target, Handler handler);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QObject* m_target;
    Handler m_handler;
};
