#include "WidgetPrompter.h"

#include "ProgramEnd.h"

#include <QInputDialog>
#include <QMessageBox>

namespace vistrel {

namespace {

QMessageBox::Icon boxIcon(Prompter::Icon icon)
{
    switch (icon) {
    case Prompter::Icon::Critical:
        return QMessageBox::Critical;
    case Prompter::Icon::Question:
        return QMessageBox::Question;
    case Prompter::Icon::Exclamation:
        return QMessageBox::Warning;
    case Prompter::Icon::Information:
        return QMessageBox::Information;
    case Prompter::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons boxButtons(Prompter::Buttons buttons)
{
    switch (buttons) {
    case Prompter::Buttons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case Prompter::Buttons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case Prompter::Buttons::Ok:
        break;
    }
    return QMessageBox::Ok;
}

} // namespace

Prompter::Answer WidgetPrompter::message(QWidget* owner, const QString& title, const QString& text, Icon icon,
                                         Buttons buttons)
{
    if (programEndAnnounced()) {
        return closingAnswer(buttons);
    }
    QMessageBox box(boxIcon(icon), title, text, boxButtons(buttons), owner);
    if (buttons == Buttons::YesNo) {
        box.setEscapeButton(QMessageBox::No);
    }
    // The program's end closes the box as if it was dismissed.
    const ProgramEndWatch watch([&box] { box.done(QMessageBox::NoButton); });
    switch (box.exec()) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Cancel:
        return Answer::Cancel;
    case QMessageBox::Ok:
        return Answer::Ok;
    default:
        break;
    }
    return closingAnswer(buttons);
}

std::optional<QString> WidgetPrompter::input(QWidget* owner, const QString& title, const QString& prompt,
                                             const QString& defaultText)
{
    if (programEndAnnounced()) {
        return std::nullopt;
    }
    QInputDialog dialog(owner);
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setTextValue(defaultText);
    dialog.setInputMode(QInputDialog::TextInput);
    const ProgramEndWatch watch([&dialog] { dialog.reject(); });
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.textValue();
}

} // namespace vistrel
