/*
 * Recognizes the start tokens by whole-text equality, except the library manager's, which only
 * needs to be a prefix. Arguments are first joined into one text, so a token split over several
 * arguments still matches.
 */
#include "Tokens.h"

namespace vistrel {

bool isMainStartToken(std::string_view argumentText)
{
    return argumentText == tokens::kMainStart || argumentText == tokens::kMainStartSlash ||
           argumentText == tokens::kMainStartMinimized;
}

bool isMinimizedStart(std::string_view argumentText)
{
    return argumentText == tokens::kMainStartMinimized;
}

bool hasLibraryManagerToken(std::string_view argumentText)
{
    return argumentText.starts_with(tokens::kLibraryManager);
}

bool isReadmeToken(std::string_view argumentText)
{
    return argumentText == tokens::kReadme;
}

std::string argumentText(int argc, const char* const* argv)
{
    std::string text;
    for (int i = 1; i < argc; ++i) {
        // Arguments are joined without quoting, so "a b" as one argument and as two give the same
        // text.
        if (i > 1) {
            text += ' ';
        }
        text += argv[i];
    }
    return text;
}

} // namespace vistrel
