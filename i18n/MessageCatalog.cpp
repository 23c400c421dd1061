// SPDX-License-Identifier: GPL-3.0-or-later
#include "i18n/MessageCatalog.h"

#include <cstring>

namespace phonara {

namespace {

constexpr std::uint32_t kMagic = 0x950412de;

// A 32-bit word at `offset` in the catalog's own byte order.
std::optional<std::uint32_t> word(std::string_view bytes, std::uint64_t offset, bool swapped)
{
    if (offset > bytes.size() || bytes.size() - offset < 4) return std::nullopt;
    std::uint32_t value;
    std::memcpy(&value, bytes.data() + offset, 4);
    if (swapped) value = __builtin_bswap32(value);
    return value;
}

// The text described by the (length, offset) pair at `descriptor`: `length`
// bytes followed by a NUL, all inside the catalog.
std::optional<std::string_view> text(std::string_view bytes, std::uint64_t descriptor, bool swapped)
{
    const auto length = word(bytes, descriptor, swapped);
    const auto offset = word(bytes, descriptor + 4, swapped);
    if (!length || !offset) return std::nullopt;
    if (*offset > bytes.size() || bytes.size() - *offset <= *length) return std::nullopt;
    if (bytes[*offset + *length] != '\0') return std::nullopt;
    return bytes.substr(*offset, *length);
}

// The NUL-separated pieces of a text (plural forms).
std::vector<std::string> pieces(std::string_view value)
{
    std::vector<std::string> result;
    for (;;) {
        const std::size_t end = value.find('\0');
        result.emplace_back(value.substr(0, end));
        if (end == std::string_view::npos) return result;
        value.remove_prefix(end + 1);
    }
}

}  // namespace

std::optional<MessageCatalog> MessageCatalog::parse(std::string_view bytes)
{
    const auto magic = word(bytes, 0, false);
    if (!magic) return std::nullopt;
    const bool swapped = *magic != kMagic;
    if (swapped && __builtin_bswap32(*magic) != kMagic) return std::nullopt;
    const auto count = word(bytes, 8, swapped);
    const auto sources = word(bytes, 12, swapped);
    const auto translations = word(bytes, 16, swapped);
    if (!count || !sources || !translations) return std::nullopt;
    // Each entry takes 8 bytes in each table: a count past the data is refused
    // before anything is reserved for it.
    if (*count > bytes.size() / 16) return std::nullopt;

    MessageCatalog catalog;
    for (std::uint64_t i = 0; i < *count; ++i) {
        const auto source = text(bytes, *sources + 8 * i, swapped);
        const auto translation = text(bytes, *translations + 8 * i, swapped);
        if (!source || !translation) return std::nullopt;
        if (source->empty()) continue;  // the header
        std::string singular(source->substr(0, source->find('\0')));
        catalog.entries_[std::move(singular)] = pieces(*translation);
    }
    return catalog;
}

const std::string* MessageCatalog::find(std::string_view source) const
{
    const auto it = entries_.find(std::string(source));
    if (it == entries_.end() || it->second.empty() || it->second.front().empty()) return nullptr;
    return &it->second.front();
}

const std::string* MessageCatalog::findPlural(std::string_view singular, unsigned long n) const
{
    const auto it = entries_.find(std::string(singular));
    if (it == entries_.end()) return nullptr;
    const std::size_t form = n == 1 ? 0 : 1;
    if (form >= it->second.size() || it->second[form].empty()) return nullptr;
    return &it->second[form];
}

}  // namespace phonara
