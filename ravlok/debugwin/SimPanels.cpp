/*
 * Keeps the list of panel factories that each panel's source adds to during loading, and hands it
 * out sorted by order when the window builds its panels.
 */
#include "debugwin/SimPanels.h"

#include <QPushButton>

#include <algorithm>

namespace ravlok::debugwin {

QPushButton* simButton(QWidget* panel, const char* objectName, const char* text) {
    auto* b = new QPushButton(QString::fromUtf8(text), panel);
    b->setObjectName(QString::fromUtf8(objectName));
    return b;
}

bool SimPanelRegistry::add(SimPanelFactory factory) {
    // An empty create would throw when called, so such an entry is refused here.
    if (!factory.create)
        return false;
    m_factories.push_back(std::move(factory));
    return true;
}

std::vector<SimPanelFactory> SimPanelRegistry::factories() const {
    // Sorting a copy leaves the registry in its order of adding.
    std::vector<SimPanelFactory> out = m_factories;
    std::stable_sort(
        out.begin(), out.end(),
        [](const SimPanelFactory& a, const SimPanelFactory& b) { return a.order < b.order; });
    return out;
}

SimPanelRegistry& simPanels() {
    // Built on first use, so that panels registering from other files' initialisers find it.
    static SimPanelRegistry registry;
    return registry;
}

} // namespace ravlok::debugwin
