/*
 * Keeps the one BusEvents that senders and listeners share, built on first use.
 */
#include "bus/BusEvents.h"

BusEvents& BusEvents::instance() {
    static BusEvents events;
    return events;
}
