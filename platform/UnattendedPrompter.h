#pragma once

#include "Prompter.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace vistrel {

// The answers of VISTREL_PROMPT_ANSWERS ("yes|no|ok|cancel|text:some words"), handed out in order.
// One queue serves every prompter of the process.
class PromptAnswers
{
public:
    explicit PromptAnswers(const QString& list);
    // The next answer, or nothing when they have run out.
    std::optional<QString> take();

private:
    QStringList m_answers;
    qsizetype m_next = 0;
};

// Shows nothing. Each box appends one line to the log,
//   program<TAB>title<TAB>icon<TAB>buttons<TAB>text
// (an input box logs icon "none", buttons "input" and its prompt as text), and takes the next answer.
// An answer that names no button of the box, and a box after the answers have run out, get what
// closing the box would give: OK, No or Cancel, and an empty text for an input box. "ok" on an input
// box accepts its default text.
class UnattendedPrompter : public Prompter
{
public:
    UnattendedPrompter(QString logFile, QString programName, std::shared_ptr<PromptAnswers> answers);

    Answer message(QWidget* owner, const QString& title, const QString& text, Icon icon, Buttons buttons) override;
    std::optional<QString> input(QWidget* owner, const QString& title, const QString& prompt,
                                 const QString& defaultText) override;

private:
    void log(const QString& title, const QString& icon, const QString& buttons, const QString& text) const;

    QString m_logFile;
    QString m_programName;
    std::shared_ptr<PromptAnswers> m_answers;
};

// A log field: backslash, tab, carriage return and line feed written as \\, \t, \r and \n.
QString escapePromptField(const QString& text);

} // namespace vistrel
