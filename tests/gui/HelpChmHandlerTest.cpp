// SPDX-License-Identifier: GPL-3.0-or-later
// The CHM handler serves the files of the built help files (French
// phonar.chm, English phonar-en.chm) through the toolkit's virtual file system, exactly as the help controller asks for them,
// and turns every damaged or missing archive into a clean "not found".

#include "gui/ChmFileSystemHandler.h"

#include <gtest/gtest.h>

#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/stream.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using phonara::ChmFileSystemHandler;

namespace {

const fs::path kChm = PHONARA_HELP_CHM;
const fs::path kHelpSources = PHONARA_HELP_SOURCE_DIR;

// A built help file and where its entries come from: the English book keeps
// its project and pages under en/ and shares the French book's pictures.
struct Book {
    const char* name;
    fs::path chm;
    const char* project;
    fs::path sources;

    fs::path source(const std::string& entry) const
    {
        return entry.rfind("images/", 0) == 0 ? kHelpSources / entry : sources / entry;
    }
};

const Book kBooks[] = {
    {"French", kChm, "phonar", kHelpSources},
    {"English", PHONARA_HELP_EN_CHM, "phonar-en", kHelpSources / "en"},
};

std::vector<unsigned char> fileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

wxString chmUrl(const fs::path& chm, const std::string& entry)
{
    return wxFileSystem::FileNameToURL(wxFileName(wxString::FromUTF8(chm.string()))) + "#chm:" +
           wxString::FromUTF8(entry);
}

std::vector<unsigned char> readAll(wxFSFile& file)
{
    std::vector<unsigned char> bytes;
    wxInputStream* in = file.GetStream();
    unsigned char buffer[4096];
    while (in->CanRead()) {
        in->Read(buffer, sizeof buffer);
        const size_t n = in->LastRead();
        if (n == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
}

class ChmHandlerTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(fs::exists(kChm)) << kChm << " is built by the phonara_help target";
        static bool registered = false;
        if (!registered) wxFileSystem::AddHandler(new ChmFileSystemHandler);  // the toolkit owns it
        registered = true;
    }

    fs::path scratch(const std::string& name)
    {
        const fs::path dir = fs::temp_directory_path() / ("phonara-help-test-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        return dir / name;
    }

    std::unique_ptr<wxFSFile> open(const wxString& location) { return std::unique_ptr<wxFSFile>(fileSystem.OpenFile(location)); }

    wxFileSystem fileSystem;
};

// Every file of each book comes back byte for byte as it was written: the
// project, contents and index files, every page of the sources (so a page
// added later is covered too) and the pictures.
TEST_F(ChmHandlerTest, ServesEveryFileOfEachBookUnchanged)
{
    for (const Book& book : kBooks) {
        SCOPED_TRACE(book.name);
        ASSERT_TRUE(fs::exists(book.chm)) << book.chm << " is built by the phonara_help target";
        std::vector<std::string> entries;
        for (const char* extension : {".hhp", ".hhc", ".hhk"}) entries.push_back(book.project + std::string(extension));
        for (const auto& [folder, root] : {std::pair{"html", book.sources}, std::pair{"images", kHelpSources}})
            for (const fs::directory_entry& file : fs::directory_iterator(root / folder))
                entries.push_back(std::string(folder) + "/" + file.path().filename().string());
        ASSERT_GT(entries.size(), 10u);
        const std::vector<wxString> listed = ChmFileSystemHandler::listEntries(wxString::FromUTF8(book.chm.string()));
        for (const std::string& entry : entries) {
            SCOPED_TRACE(entry);
            EXPECT_NE(std::find(listed.begin(), listed.end(), wxString::FromUTF8("/" + entry)), listed.end());
            auto file = open(chmUrl(book.chm, "/" + entry));
            ASSERT_NE(file, nullptr);
            EXPECT_EQ(readAll(*file), fileBytes(book.source(entry)));
        }
    }
}

// The forms in which the toolkit and the pages name a file all reach it.
TEST_F(ChmHandlerTest, FindsEntriesWhateverTheirSpelling)
{
    const std::vector<unsigned char> sons = fileBytes(kHelpSources / "html/sons.html");
    for (const char* spelling : {"/html/sons.html", "html/sons.html", "/HTML/Sons.HTML", "/html/../html/./sons.html",
                                 "/images/../html//sons.html", "/html/sons%2Ehtml"}) {
        SCOPED_TRACE(spelling);
        auto file = open(chmUrl(kChm, spelling));
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(readAll(*file), sons);
        EXPECT_EQ(file->GetLocation(), chmUrl(kChm, "/html/sons.html"));
    }
}

TEST_F(ChmHandlerTest, KeepsTheAnchorAndResolvesNamesRelativeToTheBook)
{
    auto page = open(chmUrl(kChm, "/html/sons.html#ouvrir"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetAnchor(), "ouvrir");
    EXPECT_EQ(page->GetMimeType(), "text/html");

    // The help controller opens the contents file relative to the project file.
    fileSystem.ChangePathTo(chmUrl(kChm, "/phonar.hhp"));
    auto contents = open("phonar.hhc");
    ASSERT_NE(contents, nullptr);
    EXPECT_EQ(readAll(*contents), fileBytes(kHelpSources / "phonar.hhc"));

    // A page names its picture relative to itself.
    fileSystem.ChangePathTo(chmUrl(kChm, "/html/index.html"));
    auto logo = open("../images/logo.png");
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->GetMimeType(), "image/png");
}

// The stream owns its bytes: they stay readable after other files were served.
TEST_F(ChmHandlerTest, StreamsOutliveTheRequest)
{
    auto first = open(chmUrl(kChm, "/html/parametres.html"));
    ASSERT_NE(first, nullptr);
    for (int i = 0; i < 3; ++i) open(chmUrl(kChm, "/html/index.html"));
    EXPECT_EQ(readAll(*first), fileBytes(kHelpSources / "html/parametres.html"));
}

TEST_F(ChmHandlerTest, ListsTheOrdinaryEntries)
{
    const std::vector<wxString> names = ChmFileSystemHandler::listEntries(wxString::FromUTF8(kChm.string()));
    for (const char* expected : {"/phonar.hhp", "/phonar.hhc", "/html/index.html", "/images/logo.png"})
        EXPECT_NE(std::find(names.begin(), names.end(), wxString(expected)), names.end()) << expected;
    for (const wxString& name : names) EXPECT_FALSE(name.EndsWith("/")) << name;
}

TEST_F(ChmHandlerTest, RefusesWhatIsNotThere)
{
    EXPECT_EQ(open(chmUrl(kChm, "/html/absente.html")), nullptr);
    EXPECT_EQ(open(chmUrl(kChm, "/html")), nullptr);  // a directory is not a file
    EXPECT_EQ(open(chmUrl(scratch("absent.chm"), "/phonar.hhp")), nullptr);
    EXPECT_EQ(open(chmUrl(fs::temp_directory_path(), "/phonar.hhp")), nullptr);
    ChmFileSystemHandler handler;
    EXPECT_FALSE(handler.CanOpen("http://example.org/phonar.chm#chm:/phonar.hhp"));
    EXPECT_FALSE(handler.CanOpen(chmUrl(kChm, "/phonar.hhp").BeforeLast('#')));
}

// Damaged archives give "not found" and nothing worse: no crash, no hang, no
// entry that is not the length its directory declares.
TEST_F(ChmHandlerTest, DamagedArchivesFailCleanly)
{
    const std::vector<unsigned char> good = fileBytes(kChm);
    ASSERT_GT(good.size(), 0x100u);

    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"not an archive", std::vector<unsigned char>(4096, 0x5A)});
    cases.push_back({"header only", std::vector<unsigned char>(good.begin(), good.begin() + 0x60)});
    Case wrongMagic{"wrong signature", good};
    wrongMagic.bytes[0] = 'X';
    cases.push_back(wrongMagic);
    Case wrongGuid{"wrong header GUID", good};
    wrongGuid.bytes[0x28] = 0x10;
    cases.push_back(wrongGuid);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = scratch("damaged.chm");
        writeBytes(path, c.bytes);
        EXPECT_EQ(open(chmUrl(path, "/phonar.hhp")), nullptr);
        EXPECT_EQ(open(chmUrl(path, "/html/index.html")), nullptr);
    }

    // Cut inside the compressed content: whether the two pages read here lie
    // before the cut depends on the size of the whole help, so each either
    // fails or comes back whole, never cut short or garbled.
    std::map<std::string, std::vector<unsigned char>> whole;
    for (const char* page : {"/phonar.hhp", "/html/index.html"}) {
        auto file = open(chmUrl(kChm, page));
        ASSERT_NE(file, nullptr) << page;
        whole[page] = readAll(*file);
    }
    for (const std::size_t parts : {8u, 4u, 2u}) {
        SCOPED_TRACE("cut to 1/" + std::to_string(parts));
        const fs::path path = scratch("cut.chm");
        writeBytes(path, std::vector<unsigned char>(good.begin(), good.begin() + good.size() / parts));
        for (const auto& [page, bytes] : whole) {
            if (auto file = open(chmUrl(path, page))) {
                EXPECT_EQ(readAll(*file), bytes) << page;
            }
        }
    }

    // Bytes changed all over the archive, compressed pages included.
    const fs::path path = scratch("scrambled.chm");
    const wxString wxPath = wxString::FromUTF8(path.string());
    for (size_t step = 0; step < 40; ++step) {
        std::vector<unsigned char> bytes = good;
        for (size_t at = 0x60 + step * 37; at < bytes.size(); at += 97 + step) bytes[at] ^= 0xA5;
        writeBytes(path, bytes);
        for (const wxString& name : ChmFileSystemHandler::listEntries(wxPath)) {
            std::vector<unsigned char> entry;
            if (ChmFileSystemHandler::readEntry(wxPath, name, entry)) continue;
            EXPECT_TRUE(entry.empty()) << name;
        }
    }
}

TEST(ChmEntryPath, Normalises)
{
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"phonar.hhp", "/phonar.hhp"},     {"/html/./a.html", "/html/a.html"}, {"/html/../a.html", "/a.html"},
        {"/../../a.html", "/a.html"},      {"html//a.html", "/html/a.html"},   {"html\\a.html", "/html/a.html"},
        {"/a%20b.html", "/a b.html"},      {"", "/"},                          {"/html/", "/html"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(ChmFileSystemHandler::normaliseEntryPath(in), out) << in;
}

}  // namespace
