// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A compiled gettext catalog (the GNU .mo format msgfmt writes) read from
// memory: each source text with its translation, plural forms kept apart.
// Only the two-form plural rule of the catalogs here is applied: the first
// form for one, the second otherwise (English).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace phonara {

class MessageCatalog {
public:
    // Nothing when the bytes are not a whole catalog (wrong magic number, a
    // table or text outside the data, a text without its final NUL).
    static std::optional<MessageCatalog> parse(std::string_view bytes);

    // The translation of `source`, or nothing when the catalog has none (an
    // empty translation counts as none).
    const std::string* find(std::string_view source) const;
    // The plural form for `n` of the entry whose singular source is `singular`.
    const std::string* findPlural(std::string_view singular, unsigned long n) const;

    std::size_t size() const { return entries_.size(); }

private:
    // Singular source text -> its forms (one for a plain entry).
    std::unordered_map<std::string, std::vector<std::string>> entries_;
};

}  // namespace phonara
