#pragma once

// The boxes a program showed through the fake prompter, checked against a table of what a test
// expects: one line per box, naming only what matters to that test.

#include "tests/fakes/FakePrompter.h"

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>
#include <vector>

namespace vistrel::test {

// What a test expects of one box; whatever is left out is not checked, so `{}` stands for any box.
struct ExpectedBox
{
    std::optional<QString> title = std::nullopt;
    std::optional<QString> text = std::nullopt;    // the whole text
    std::optional<QString> opening = std::nullopt; // what the text begins with
    QStringList parts = {};                        // pieces the text holds somewhere
    std::optional<Prompter::Icon> icon = std::nullopt;
    std::optional<Prompter::Buttons> buttons = std::nullopt;
    std::optional<bool> input = std::nullopt; // an input box rather than a message
};

inline QString describeBox(const FakePrompter::Box& box)
{
    return QStringLiteral("%1 box \"%2\" (%3, %4): \"%5\"")
        .arg(box.input ? QStringLiteral("input") : QStringLiteral("message"), box.title, promptIconName(box.icon),
             promptButtonsName(box.buttons), box.text);
}

// Empty when `box` is as expected, otherwise what differs.
inline QString boxDiffers(const FakePrompter::Box& box, const ExpectedBox& expected)
{
    QStringList wrong;
    if (expected.title && box.title != *expected.title) {
        wrong << QStringLiteral("title, expected \"%1\"").arg(*expected.title);
    }
    if (expected.text && box.text != *expected.text) {
        wrong << QStringLiteral("text, expected \"%1\"").arg(*expected.text);
    }
    if (expected.opening && !box.text.startsWith(*expected.opening)) {
        wrong << QStringLiteral("text, expected to begin with \"%1\"").arg(*expected.opening);
    }
    for (const QString& part : expected.parts) {
        if (!box.text.contains(part)) {
            wrong << QStringLiteral("text without \"%1\"").arg(part);
        }
    }
    if (expected.icon && box.icon != *expected.icon) {
        wrong << QStringLiteral("icon, expected %1").arg(promptIconName(*expected.icon));
    }
    if (expected.buttons && box.buttons != *expected.buttons) {
        wrong << QStringLiteral("buttons, expected %1").arg(promptButtonsName(*expected.buttons));
    }
    if (expected.input && box.input != *expected.input) {
        wrong << (*expected.input ? QStringLiteral("expected an input box") : QStringLiteral("expected a message"));
    }
    if (wrong.isEmpty()) {
        return {};
    }
    return describeBox(box) + QStringLiteral("\n    wrong: ") + wrong.join(QStringLiteral("; "));
}

// Empty when the boxes shown are the expected ones, as many and in order; otherwise what
// differs (and, when the count differs, every box shown), to print.
inline QString boxesDiffer(const std::vector<FakePrompter::Box>& shown, std::initializer_list<ExpectedBox> expected)
{
    QStringList report;
    bool same = shown.size() == expected.size();
    if (!same) {
        report << QStringLiteral("%1 boxes shown, %2 expected").arg(shown.size()).arg(expected.size());
    }
    std::size_t i = 0;
    for (const ExpectedBox& box : expected) {
        if (i >= shown.size()) {
            break;
        }
        const QString differs = boxDiffers(shown[i], box);
        if (!differs.isEmpty()) {
            same = false;
            report << QStringLiteral("box %1: ").arg(i + 1) + differs;
        }
        ++i;
    }
    if (same) {
        return {};
    }
    if (shown.size() != expected.size()) {
        for (std::size_t j = 0; j < shown.size(); ++j) {
            report << QStringLiteral("shown %1: ").arg(j + 1) + describeBox(shown[j]);
        }
    }
    return report.join(QLatin1Char('\n'));
}

} // namespace vistrel::test

// In a Qt Test function: fails it, with every box shown, unless the boxes are the expected ones.
#define VERIFY_BOXES(shown, ...)                                                                                       \
    do {                                                                                                               \
        const QString vistrelBoxDifference = ::vistrel::test::boxesDiffer((shown), {__VA_ARGS__});                     \
        QVERIFY2(vistrelBoxDifference.isEmpty(), qPrintable(vistrelBoxDifference));                                    \
    } while (false)
