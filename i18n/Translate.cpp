// SPDX-License-Identifier: GPL-3.0-or-later
#include "i18n/Translate.h"

#include "i18n/EnglishCatalog.h"
#include "i18n/Language.h"
#include "i18n/MessageCatalog.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace phonara {

namespace {

// Read on first use; a damaged catalog leaves the French texts.
const MessageCatalog* englishCatalog()
{
    static const std::optional<MessageCatalog> catalog = MessageCatalog::parse(englishCatalogBytes());
    return catalog ? &*catalog : nullptr;
}

}  // namespace

const char* translate(const char* french)
{
    if (currentLanguage() != Language::English) return french;
    const MessageCatalog* catalog = englishCatalog();
    const std::string* english = catalog ? catalog->find(french) : nullptr;
    return english ? english->c_str() : french;
}

const char* translatePlural(const char* singular, const char* plural, unsigned long n)
{
    if (currentLanguage() != Language::English) return n > 1 ? plural : singular;
    const MessageCatalog* catalog = englishCatalog();
    if (const std::string* english = catalog ? catalog->findPlural(singular, n) : nullptr) return english->c_str();
    return n == 1 ? singular : plural;
}

std::string formatText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<std::size_t>(length));
    }
    va_end(again);
    return text;
}

std::string localNumber(double value, int decimals)
{
    std::string text = formatText("%.*f", decimals, value);
    if (currentLanguage() == Language::French) std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

}  // namespace phonara
