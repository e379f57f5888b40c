#pragma once

#include "platform/Prompter.h"

#include <QString>

#include <deque>
#include <vector>

namespace vistrel::test {

// Records every box and answers from a queue; when the queue is empty a box gets Ok, No or
// Cancel (by its buttons) and an input box gets nothing.
class FakePrompter : public Prompter
{
public:
    struct Box
    {
        QString title;
        QString text;
        Icon icon = Icon::None;
        Buttons buttons = Buttons::Ok;
        bool input = false;
    };

    std::vector<Box> boxes;
    std::deque<Answer> answers;
    std::deque<std::optional<QString>> inputs;

    Answer message(QWidget*, const QString& title, const QString& text, Icon icon, Buttons buttons) override
    {
        boxes.push_back({title, text, icon, buttons, false});
        if (!answers.empty()) {
            const Answer a = answers.front();
            answers.pop_front();
            return a;
        }
        return closingAnswer(buttons);
    }

    std::optional<QString> input(QWidget*, const QString& title, const QString& prompt, const QString&) override
    {
        boxes.push_back({title, prompt, Icon::None, Buttons::OkCancel, true});
        std::optional<QString> text;
        if (!inputs.empty()) {
            text = std::move(inputs.front());
            inputs.pop_front();
        }
        return text;
    }
};

} // namespace vistrel::test
