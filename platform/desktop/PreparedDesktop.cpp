/*
 * One mutex guards both members, and m_source is set only while m_desktop holds pixels. keep with
 * a null image empties both, take compares sources before emptying both whatever the outcome, and
 * keptBytes counts the image only when a source is set.
 */
#include "PreparedDesktop.h"

#include <utility>

namespace vistrel {

void PreparedDesktop::keep(const Source& source, QImage desktop)
{
    const std::lock_guard lock(m_guard);
    if (desktop.isNull()) {
        m_source.reset();
        m_desktop = QImage();
        return;
    }
    m_source = source;
    m_desktop = std::move(desktop);
}

std::optional<QImage> PreparedDesktop::take(const Source& source)
{
    const std::lock_guard lock(m_guard);
    const bool same = m_source && *m_source == source;
    m_source.reset();
    QImage desktop = std::exchange(m_desktop, QImage());
    if (!same) {
        return std::nullopt;
    }
    return desktop;
}

void PreparedDesktop::clear()
{
    const std::lock_guard lock(m_guard);
    m_source.reset();
    m_desktop = QImage();
}

std::size_t PreparedDesktop::keptBytes() const
{
    const std::lock_guard lock(m_guard);
    return m_source ? static_cast<std::size_t>(m_desktop.sizeInBytes()) : 0;
}

} // namespace vistrel
