/*
 * Names each prompt icon and button set with the lowercase word the unattended log uses, and
 * chooses the process's prompter. When VISTREL_PROMPT_LOG is empty or unset, makePrompter gives
 * real boxes. Otherwise it gives an unattended prompter that writes to that file and answers from
 * VISTREL_PROMPT_ANSWERS.
 */
#include "Prompter.h"

#include "UnattendedPrompter.h"
#include "WidgetPrompter.h"

#include <QFile>

namespace vistrel {

// Icon::None, and any value outside the named cases, gives "none".
QString promptIconName(Prompter::Icon icon)
{
    switch (icon) {
    case Prompter::Icon::Critical:
        return QStringLiteral("critical");
    case Prompter::Icon::Question:
        return QStringLiteral("question");
    case Prompter::Icon::Exclamation:
        return QStringLiteral("exclamation");
    case Prompter::Icon::Information:
        return QStringLiteral("information");
    case Prompter::Icon::None:
        break;
    }
    return QStringLiteral("none");
}

// Buttons::Ok, and any value outside the named cases, gives "ok".
QString promptButtonsName(Prompter::Buttons buttons)
{
    switch (buttons) {
    case Prompter::Buttons::YesNo:
        return QStringLiteral("yesno");
    case Prompter::Buttons::OkCancel:
        return QStringLiteral("okcancel");
    case Prompter::Buttons::Ok:
        break;
    }
    return QStringLiteral("ok");
}

std::unique_ptr<Prompter> makePrompter(const QString& programName)
{
    // decodeName reads the variable as a file name in the local 8-bit encoding.
    const QString logFile = QFile::decodeName(qgetenv("VISTREL_PROMPT_LOG"));
    if (logFile.isEmpty()) {
        return std::make_unique<WidgetPrompter>();
    }
    // Read once: the answers are taken in order across the whole process, whichever prompter asks.
    static const auto answers = std::make_shared<PromptAnswers>(QString::fromUtf8(qgetenv("VISTREL_PROMPT_ANSWERS")));
    return std::make_unique<UnattendedPrompter>(logFile, programName, answers);
}

} // namespace vistrel
