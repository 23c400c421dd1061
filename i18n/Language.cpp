// SPDX-License-Identifier: GPL-3.0-or-later
#include "i18n/Language.h"

#include <atomic>
#include <cctype>
#include <cstdlib>

namespace phonara {

namespace {

std::atomic<Language> current{Language::French};

const char* nonEmptyVariable(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

bool startsWithLanguage(std::string_view text, std::string_view code)
{
    if (text.size() < code.size()) return false;
    for (std::size_t i = 0; i < code.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != code[i]) return false;
    // "fr", "fr_FR.UTF-8", "fr-CA", "fr.UTF-8", "fr@euro": not "french" or "fri".
    return text.size() == code.size() || std::string_view("_-.@").find(text[code.size()]) != std::string_view::npos;
}

}  // namespace

std::optional<Language> languageFromCode(std::string_view code)
{
    if (startsWithLanguage(code, "fr")) return Language::French;
    if (startsWithLanguage(code, "en")) return Language::English;
    return std::nullopt;
}

const char* languageCode(Language language) { return language == Language::French ? "fr" : "en"; }

Language systemLanguage()
{
    const char* locale = nonEmptyVariable("LC_ALL");
    if (!locale) locale = nonEmptyVariable("LC_MESSAGES");
    if (!locale) locale = nonEmptyVariable("LANG");
    // gettext ignores LANGUAGE under the C locale: so do we.
    const std::string_view name = locale ? locale : "C";
    if (name != "C" && name != "POSIX")
        if (const char* list = nonEmptyVariable("LANGUAGE")) {
            const std::string_view first = std::string_view(list).substr(0, std::string_view(list).find(':'));
            return languageFromCode(first) == Language::French ? Language::French : Language::English;
        }
    return languageFromCode(name) == Language::French ? Language::French : Language::English;
}

Language chosenLanguage(std::optional<Language> saved)
{
    if (const char* forced = nonEmptyVariable("PHONARA_LANG"))
        if (const auto language = languageFromCode(forced)) return *language;
    if (saved) return *saved;
    return systemLanguage();
}

Language currentLanguage() { return current.load(std::memory_order_relaxed); }

void setCurrentLanguage(Language language) { current.store(language, std::memory_order_relaxed); }

}  // namespace phonara
