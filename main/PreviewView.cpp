/*
 * Records the target, schedules a repaint, then tells listeners where the view went.
 */
#include "PreviewView.h"

namespace vistrel {

PreviewView::PreviewView(QWidget* parent) : QWidget(parent) {}

void PreviewView::navigate(const QString& target)
{
    m_location = target;
    update();
    emit navigated(target);
}

} // namespace vistrel
