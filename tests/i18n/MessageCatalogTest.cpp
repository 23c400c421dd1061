// SPDX-License-Identifier: GPL-3.0-or-later
#include "i18n/EnglishCatalog.h"
#include "i18n/MessageCatalog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace phonara {
namespace {

// A catalog as msgfmt lays it out (little-endian): header, the two tables of
// (length, offset) pairs, then the texts with their final NULs.
std::string catalogOf(const std::vector<std::pair<std::string, std::string>>& entries)
{
    const std::uint32_t count = static_cast<std::uint32_t>(entries.size());
    const std::uint32_t sources = 28, translations = sources + 8 * count;
    std::string texts;
    std::vector<std::uint32_t> table(4 * count);
    std::uint32_t at = translations + 8 * count;
    for (std::uint32_t i = 0; i < count; ++i) {
        for (int side = 0; side < 2; ++side) {
            const std::string& text = side == 0 ? entries[i].first : entries[i].second;
            table[2 * (side * count + i)] = static_cast<std::uint32_t>(text.size());
            table[2 * (side * count + i) + 1] = at + static_cast<std::uint32_t>(texts.size());
            texts += text;
            texts += '\0';
        }
    }
    const std::uint32_t header[7] = {0x950412de, 0, count, sources, translations, 0, 0};
    std::string bytes(reinterpret_cast<const char*>(header), sizeof header);
    bytes.append(reinterpret_cast<const char*>(table.data()), table.size() * 4);
    return bytes + texts;
}

TEST(MessageCatalogTest, ReadsPlainAndPluralEntries)
{
    using namespace std::string_literals;
    const auto catalog = MessageCatalog::parse(
        catalogOf({{"", "Content-Type: text/plain; charset=UTF-8\n"},
                   {"Fermer", "Close"},
                   {"%lu fichier\0%lu fichiers"s, "%lu file\0%lu files"s},
                   {"Vide", ""}}));
    ASSERT_TRUE(catalog);
    ASSERT_TRUE(catalog->find("Fermer"));
    EXPECT_EQ(*catalog->find("Fermer"), "Close");
    EXPECT_EQ(*catalog->findPlural("%lu fichier", 1), "%lu file");
    EXPECT_EQ(*catalog->findPlural("%lu fichier", 3), "%lu files");
    EXPECT_FALSE(catalog->find("Vide"));  // untranslated
    EXPECT_FALSE(catalog->find("Ouvrir"));
}

TEST(MessageCatalogTest, RefusesDamagedCatalogs)
{
    const std::string good = catalogOf({{"Fermer", "Close"}});
    ASSERT_TRUE(MessageCatalog::parse(good));
    EXPECT_FALSE(MessageCatalog::parse(""));
    EXPECT_FALSE(MessageCatalog::parse(good.substr(0, 10)));           // cut in the header
    EXPECT_FALSE(MessageCatalog::parse(good.substr(0, good.size() - 1)));  // last NUL missing
    std::string badMagic = good;
    badMagic[0] = 'x';
    EXPECT_FALSE(MessageCatalog::parse(badMagic));
    std::string hugeCount = good;
    const std::uint32_t count = 0x7fffffff;
    std::memcpy(hugeCount.data() + 8, &count, 4);
    EXPECT_FALSE(MessageCatalog::parse(hugeCount));
    std::string farOffset = good;
    const std::uint32_t offset = 0xfffffff0;
    std::memcpy(farOffset.data() + 28 + 4, &offset, 4);
    EXPECT_FALSE(MessageCatalog::parse(farOffset));
}

TEST(MessageCatalogTest, TheEmbeddedEnglishCatalogReads)
{
    const auto catalog = MessageCatalog::parse(englishCatalogBytes());
    ASSERT_TRUE(catalog);
    EXPECT_GT(catalog->size(), 100u);
    ASSERT_TRUE(catalog->find("Annuler"));
    EXPECT_EQ(*catalog->find("Annuler"), "Cancel");
}

}  // namespace
}  // namespace phonara
