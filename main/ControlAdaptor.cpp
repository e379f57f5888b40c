/*
 * Runs the session's show action when the bus calls Show; does nothing when none is set.
 */
#include "ControlAdaptor.h"

#include "ControlBus.h"

namespace vistrel {

ControlAdaptor::ControlAdaptor(ControlBus* bus) : QDBusAbstractAdaptor(bus), m_bus(bus) {}

void ControlAdaptor::Show()
{
    if (m_bus->actions().show)
        m_bus->actions().show();
}

} // namespace vistrel
