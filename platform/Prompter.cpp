#include "Prompter.h"

#include "UnattendedPrompter.h"
#include "WidgetPrompter.h"

#include <QFile>

namespace vistrel {

std::unique_ptr<Prompter> makePrompter(const QString& programName)
{
    const QString logFile = QFile::decodeName(qgetenv("VISTREL_PROMPT_LOG"));
    if (logFile.isEmpty()) {
        return std::make_unique<WidgetPrompter>();
    }
    // Read once: the answers are taken in order across the whole process, whichever prompter asks.
    static const auto answers = std::make_shared<PromptAnswers>(QString::fromUtf8(qgetenv("VISTREL_PROMPT_ANSWERS")));
    return std::make_unique<UnattendedPrompter>(logFile, programName, answers);
}

} // namespace vistrel
