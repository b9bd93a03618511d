#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

// The windows of the application (the eleven it started with and the two cashless readers), created
// at start in their fixed order (the main window first) and kept until the end. Each global window
// pointer is set as its window is created and cleared as it is destroyed, in reverse order.
class AppWindows {
public:
    AppWindows();
    ~AppWindows();
    AppWindows(const AppWindows&) = delete;
    AppWindows& operator=(const AppWindows&) = delete;

    // In order of creation.
    std::vector<QWidget*> windows() const;

private:
    template <class T, class... Args> void create(T*& global, Args... args);

    struct Owned {
        std::unique_ptr<QWidget> window;
        std::function<void()> forget; // clears the global pointer
    };
    std::vector<Owned> m_owned;
};
