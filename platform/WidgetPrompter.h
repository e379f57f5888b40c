#pragma once

#include "Prompter.h"

namespace vistrel {

// Real boxes: QMessageBox for messages, QInputDialog for input, modal over `owner`.
// Closing a box without a button gives what its escape button would: OK, No or Cancel. Once the
// program's end is announced (ProgramEnd.h) an open box closes so, and no other is shown.
class WidgetPrompter : public Prompter
{
public:
    Answer message(QWidget* owner, const QString& title, const QString& text, Icon icon, Buttons buttons) override;
    std::optional<QString> input(QWidget* owner, const QString& title, const QString& prompt,
                                 const QString& defaultText) override;
};

} // namespace vistrel
