/*
 * Converts texts of the settings file into numbers, Booleans, an opacity and limited visibility
 * and interval texts. settingAsNumber is the strict parser beneath the other functions except
 * intervalMinutes, which reads its number through parseInterval.
 */
#include "SettingValues.h"

#include "AutoChange.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vistrel {

namespace {

std::string_view trimmedBlanks(std::string_view text)
{
    // Only spaces and tabs are blanks; an all-blank text trims to empty.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<double> settingAsNumber(std::string_view text)
{
    text = trimmedBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        // The sign comes off before the first-character test and is applied at the end; from_chars
        // itself would refuse a leading '+'.
        text.remove_prefix(1);
    }
    // from_chars would also take "inf" and "nan"; a setting is a number only when it starts with a
    // digit or a decimal point.
    if (text.empty() || !((text.front() >= '0' && text.front() <= '9') || text.front() == '.')) {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole rest must parse: "12abc" and an overflowing "1e400" are no numbers.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

bool settingAsBoolean(std::string_view text)
{
    const std::string_view word = trimmedBlanks(text);
    if (equalsIgnoringAsciiCase(word, "true")) {
        return true;
    }
    if (equalsIgnoringAsciiCase(word, "false")) {
        return false;
    }
    const auto number = settingAsNumber(word);
    // "2" and "-1" read true, "0.0" false, and "yes" false.
    return number && *number != 0;
}

std::string limitedVisibility(std::string_view stored)
{
    const auto value = settingAsNumber(stored);
    if (!value) {
        return std::string(kDefaultVisibility);
    }
    // Values between 100 and 101 count as above the range too; left as they are they would give
    // no text at all and leave the window fully transparent.
    if (*value > 100) {
        return "100";
    }
    if (*value < 29) {
        return "29";
    }
    // The stored text is returned untrimmed, so " 50 " stays " 50 ".
    return std::string(stored);
}

std::optional<int> visibilityAlpha(std::string_view percentage)
{
    const auto value = settingAsNumber(percentage);
    if (!value) {
        return std::nullopt;
    }
    // E.g. 75 gives floor(191.25) = 191, 100 gives 255, 101 gives 257 and so nothing.
    const double alpha = std::floor(*value * 255 / 100);
    if (alpha < 0 || alpha > 255) {
        return std::nullopt;
    }
    return static_cast<int>(alpha);
}

std::string intervalInForce(std::string_view stored)
{
    constexpr double kFewest = 1;
    constexpr double kMost = 15; // the settings dialog's last interval
    const auto minutes = settingAsNumber(stored);
    if (!minutes) {
        return "1";
    }
    // E.g. "7.6" gives "8", "0" gives "1" and "90" gives "15".
    return std::to_string(std::lround(std::clamp(*minutes, kFewest, kMost)));
}

unsigned intervalMinutes(std::string_view interval)
{
    const std::optional<double> minutes = parseInterval(interval);
    // The upper bound is the largest 32-bit unsigned value; "2.4" gives 2.
    if (!minutes || !(*minutes > 0) || *minutes > 4294967295.0) {
        return 0;
    }
    return static_cast<unsigned>(std::lround(*minutes));
}

} // namespace vistrel
