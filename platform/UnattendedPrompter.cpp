/*
 * Answers boxes without showing anything: each prompt is logged as one tab-separated line, then
 * answered from the shared PromptAnswers queue, which gives out one answer per box. answerFor
 * accepts an answer word only when the box has that button; otherwise message returns
 * Prompter::closingAnswer. Input boxes read "text:", "ok" and "cancel", and any other answer gives
 * an empty text.
 */
#include "UnattendedPrompter.h"

#include "common/UniqueFd.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace vistrel {

namespace {

// Examples: "cancel" on an OkCancel box gives Cancel, on an Ok box nothing; "yes" on an OkCancel
// box gives nothing.
std::optional<Prompter::Answer> answerFor(const QString& answer, Prompter::Buttons buttons)
{
    const bool yesNo = buttons == Prompter::Buttons::YesNo;
    if (answer == QLatin1String("yes") && yesNo) {
        return Prompter::Answer::Yes;
    }
    if (answer == QLatin1String("no") && yesNo) {
        return Prompter::Answer::No;
    }
    // "ok" is accepted by both boxes that are not YesNo, Ok and OkCancel.
    if (answer == QLatin1String("ok") && !yesNo) {
        return Prompter::Answer::Ok;
    }
    if (answer == QLatin1String("cancel") && buttons == Prompter::Buttons::OkCancel) {
        return Prompter::Answer::Cancel;
    }
    return std::nullopt;
}

} // namespace

PromptAnswers::PromptAnswers(const QString& list)
{
    // Splitting an empty string would give one empty answer, so an empty list gives none;
    // "yes||no" still gives three answers, the middle one empty and matching no button.
    if (!list.isEmpty()) {
        m_answers = list.split(QLatin1Char('|'));
    }
}

std::optional<QString> PromptAnswers::take()
{
    // Once the answers run out `m_next` stays at the end, so every later call returns nothing.
    if (m_next >= m_answers.size()) {
        return std::nullopt;
    }
    return m_answers[m_next++];
}

QString escapePromptField(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        // Escaping keeps every entry on one line with its tab separators unambiguous; the
        // backslash itself is doubled so that a written "\t" can only come from a tab, and a tab
        // in "a<TAB>b" becomes "a\tb".
        switch (c.unicode()) {
        case u'\\':
            escaped += QLatin1String("\\\\");
            break;
        case u'\t':
            escaped += QLatin1String("\\t");
            break;
        case u'\r':
            escaped += QLatin1String("\\r");
            break;
        case u'\n':
            escaped += QLatin1String("\\n");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

UnattendedPrompter::UnattendedPrompter(QString logFile, QString programName, std::shared_ptr<PromptAnswers> answers)
    : m_logFile(std::move(logFile)), m_programName(std::move(programName)), m_answers(std::move(answers))
{}

Prompter::Answer UnattendedPrompter::message(QWidget*, const QString& title, const QString& text, Icon icon,
                                             Buttons buttons)
{
    // The line is logged before the answer is taken, so a box is logged even after the answers
    // have run out.
    log(title, promptIconName(icon), promptButtonsName(buttons), text);
    const std::optional<QString> answer = m_answers->take();
    if (answer) {
        // An answer that matches no button is still used up, not kept for the next box.
        if (const auto chosen = answerFor(*answer, buttons)) {
            return *chosen;
        }
    }
    return Prompter::closingAnswer(buttons);
}

std::optional<QString> UnattendedPrompter::input(QWidget*, const QString& title, const QString& prompt,
                                                 const QString& defaultText)
{
    log(title, QStringLiteral("none"), QStringLiteral("input"), prompt);
    const std::optional<QString> answer = m_answers->take();
    if (!answer) {
        // Running out gives an empty text rather than nothing, like closing the box.
        return QString();
    }
    if (answer->startsWith(QLatin1String("text:"))) {
        // Drops the five characters of "text:"; an answer of "text:" alone gives an empty text.
        return answer->mid(5);
    }
    if (*answer == QLatin1String("ok")) {
        return defaultText;
    }
    if (*answer == QLatin1String("cancel")) {
        return std::nullopt;
    }
    return QString();
}

// One write() of the whole line on an O_APPEND descriptor: lines from several processes sharing the
// log land whole and in the order they were written.
void UnattendedPrompter::log(const QString& title, const QString& icon, const QString& buttons,
                             const QString& text) const
{
    const QString line = escapePromptField(m_programName) + QLatin1Char('\t') + escapePromptField(title) +
                         QLatin1Char('\t') + icon + QLatin1Char('\t') + buttons + QLatin1Char('\t') +
                         escapePromptField(text) + QLatin1Char('\n');
    const QByteArray bytes = line.toUtf8();
    // The file is opened for each line and created when absent; UniqueFd closes it on every path.
    const UniqueFd file(
        ::open(QFile::encodeName(m_logFile).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    bool written = file.valid();
    // Loops over partial writes and retries after EINTR.
    for (qsizetype done = 0; written && done < bytes.size();) {
        const ssize_t count =
            ::write(file.get(), bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
        if (count > 0) {
            done += count;
        } else if (count == 0 || errno != EINTR) {
            written = false;
        }
    }
    if (!written) {
        // A failed log is only reported; the box is answered all the same.
        std::fprintf(stderr, "Cannot write the prompt log %s\n", QFile::encodeName(m_logFile).constData());
    }
}

} // namespace vistrel
