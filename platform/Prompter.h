#pragma once

#include <QString>

#include <memory>
#include <optional>

class QWidget;

namespace vistrel {

// Every message box and input box of the system goes through this interface. When the
// environment variable VISTREL_PROMPT_LOG names a file, no box is shown: each box appends one
// line to that file and is answered from VISTREL_PROMPT_ANSWERS (see UnattendedPrompter).
class Prompter
{
public:
    enum class Icon
    {
        None,
        Critical,
        Question,
        Exclamation,
        Information
    };
    enum class Buttons
    {
        Ok,
        YesNo,
        OkCancel
    };
    enum class Answer
    {
        Ok,
        Cancel,
        Yes,
        No
    };

    virtual ~Prompter() = default;

    // What a box answers when it is closed without a choice (Escape, the close box, or an
    // unattended run out of answers): No, Cancel, or OK by its buttons.
    static Answer closingAnswer(Buttons buttons)
    {
        switch (buttons) {
        case Buttons::YesNo:
            return Answer::No;
        case Buttons::OkCancel:
            return Answer::Cancel;
        case Buttons::Ok:
            break;
        }
        return Answer::Ok;
    }

    virtual Answer message(QWidget* owner, const QString& title, const QString& text, Icon icon, Buttons buttons) = 0;
    // The typed text, or nothing when the user cancelled.
    virtual std::optional<QString> input(QWidget* owner, const QString& title, const QString& prompt,
                                         const QString& defaultText) = 0;
};

// The prompter for this process: unattended when VISTREL_PROMPT_LOG is set, else real boxes.
// `programName` is the executable's name, written at the start of each unattended log line.
std::unique_ptr<Prompter> makePrompter(const QString& programName);

// The words the unattended prompt log uses for a box's icon and buttons ("critical", "yesno", ...).
QString promptIconName(Prompter::Icon icon);
QString promptButtonsName(Prompter::Buttons buttons);

} // namespace vistrel
