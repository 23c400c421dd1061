// SPDX-License-Identifier: GPL-3.0-or-later
// The help viewer loads the book of the built phonar.chm through the CHM
// handler: its contents, index and full-text search work, the help window
// opens on the first page, and unusable files are refused without a word.

#include "gui/HelpViewer.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpdata.h>
#include <wx/html/helpwnd.h>
#include <wx/log.h>
#include <wx/toplevel.h>
#include <wx/treectrl.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using phonara::HelpViewer;

namespace {

const wxString kChm = wxString::FromUTF8(PHONARA_HELP_CHM);

wxString u8(const char* text) { return wxString::FromUTF8(text); }

// Collects what the toolkit logs, so that a test sees errors that would
// otherwise become a dialog.
class LogCapture : public wxLog {
public:
    LogCapture() : previous(wxLog::SetActiveTarget(this)) {}
    ~LogCapture() override { wxLog::SetActiveTarget(previous); }
    std::vector<wxString> problems;

protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& msg) override
    {
        if (level <= wxLOG_Warning) problems.push_back(msg);
    }

private:
    wxLog* previous;
};

void pumpEvents()
{
    for (int i = 0; i < 20; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();  // also deletes the windows whose destruction was deferred
        wxYield();
    }
}

size_t topLevelWindows() { return wxTopLevelWindows.GetCount(); }

TEST(HelpViewer, BookHasTheContentsOfTheHelpFile)
{
    HelpViewer viewer;
    ASSERT_TRUE(viewer.openBook(kChm));
    ASSERT_NE(viewer.controller(), nullptr);
    const wxHtmlHelpDataItems& contents = viewer.controller()->GetHelpData()->GetContentsArray();

    struct Entry {
        int level;
        const char* name;
        const char* page;
    };
    const std::vector<Entry> expected = {
        {0, "Aide de Phonara", "html/index.html"},
        {1, "Bienvenue dans Phonara", "html/index.html"},
        {1, "La fenêtre principale", "html/fenetre.html"},
        {1, "Travailler avec les sons", "html/sons.html"},
        {2, "Ouvrir un fichier WAV", "html/sons.html#ouvrir"},
        {2, "Enregistrer un son", "html/sons.html#enregistrer"},
        {2, "Reproduire", "html/sons.html#reproduire"},
        {2, "Commencer la Simulation", "html/sons.html#simuler"},
        {2, "Sauvegarder", "html/sons.html#sauvegarder"},
        {2, "Fermer et quitter", "html/sons.html#fermer"},
        {1, "Écoute en direct", "html/direct.html"},
        {2, "La latence", "html/direct.html#latence"},
        {2, "Différences avec la simulation d'un son enregistré", "html/direct.html#difference"},
        {1, "Les paramètres de simulation", "html/parametres.html"},
        {2, "Le dialogue des paramètres", "html/dialogue.html"},
        {2, "Fichiers de paramètres et fichiers WAV", "html/fichiers.html"},
        {1, "La carte d'un implant", "html/carte.html"},
        {2, "Le fichier de carte", "html/carte.html#fichier"},
        {2, "Les formules et leurs sources", "html/carte.html#formules"},
        {2, "Lire le décalage", "html/carte.html#decalage"},
        {1, "Deux oreilles et vrais niveaux", "html/oreilles.html"},
        {2, "Le fichier d'oreilles", "html/oreilles.html#fichier"},
        {2, "Les niveaux", "html/oreilles.html#niveaux"},
        {2, "La croissance de sonie", "html/oreilles.html#croissance"},
        {2, "L'oreille malentendante", "html/oreilles.html#perte"},
        {1, "Lire le résumé d'un son traité", "html/resume.html"},
        {1, "Voir ce que fait l'implant : les vues", "html/vues.html"},
        {2, "Lire un électrodogramme", "html/vues.html#electrodogramme"},
        {2, "Exporter la figure", "html/vues.html#exporter"},
        {1, "Comment fonctionne la simulation", "html/simulation.html"},
        {1, "Démarrage et fichier d'aide", "html/demarrage.html"},
        {1, "Raccourcis clavier", "html/raccourcis.html"},
        {1, "Pour la recherche : phonara-sim, Python et Dask", "html/recherche.html"},
        {1, "Mesurer l'intelligibilité et ajouter du bruit", "html/mesures.html"},
    };
    ASSERT_EQ(contents.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(contents[i].level, expected[i].level);
        EXPECT_EQ(contents[i].name, u8(expected[i].name));
        EXPECT_EQ(contents[i].page, u8(expected[i].page));
    }
}

TEST(HelpViewer, IndexAndSearchReachThePages)
{
    HelpViewer viewer;
    ASSERT_TRUE(viewer.openBook(kChm));
    wxHtmlHelpData* data = viewer.controller()->GetHelpData();

    std::vector<wxString> keywords;
    const wxHtmlHelpDataItems& index = data->GetIndexArray();
    for (size_t i = 0; i < index.size(); ++i) keywords.push_back(index[i].name);
    for (const char* keyword : {"n-insérés-ic", "Détection de l'Enveloppe", "fStimulation", "WAVs Traités"})
        EXPECT_NE(std::find(keywords.begin(), keywords.end(), u8(keyword)), keywords.end()) << keyword;

    // The full-text search opens every page through the handler.
    auto search = [&](const char* word) {
        std::vector<wxString> pages;
        wxHtmlSearchStatus status(data, u8(word), false, false);
        while (status.IsActive()) {
            if (status.Search()) pages.push_back(status.GetCurItem()->page);
        }
        return pages;
    };
    const std::vector<wxString> found = search("porte-électrodes");
    EXPECT_NE(std::find(found.begin(), found.end(), "html/simulation.html"), found.end());
    EXPECT_NE(std::find(found.begin(), found.end(), "html/parametres.html"), found.end());
    EXPECT_TRUE(search("xylophone").empty());
}

TEST(HelpViewer, DisplaysTheFirstPageWithoutErrors)
{
    const size_t before = topLevelWindows();
    LogCapture log;
    {
        HelpViewer viewer;
        ASSERT_TRUE(viewer.openBook(kChm));
        viewer.displayContents();
        pumpEvents();
        wxHtmlHelpWindow* window = viewer.controller()->GetHelpWindow();
        ASSERT_NE(window, nullptr);
        wxHtmlWindow* html = window->GetHtmlWindow();
        ASSERT_NE(html, nullptr);
        EXPECT_TRUE(html->GetOpenedPage().EndsWith("#chm:/html/index.html")) << html->GetOpenedPage();
        EXPECT_EQ(html->GetOpenedPageTitle(), "Bienvenue dans Phonara");
        EXPECT_TRUE(html->ToText().Contains(u8("implant cochléaire")));
        EXPECT_GT(topLevelWindows(), before);
        EXPECT_TRUE(window->GetParent()->GetLabel().StartsWith("Aide de Phonara")) << window->GetParent()->GetLabel();
        wxTreeCtrl* tree = window->GetTreeCtrl();
        ASSERT_NE(tree, nullptr);
        wxTreeItemIdValue cookie;
        const wxTreeItemId book = tree->GetFirstChild(tree->GetRootItem(), cookie);
        ASSERT_TRUE(book.IsOk());
        EXPECT_TRUE(tree->IsExpanded(book)) << "the contents open unfolded";

        // A link inside the book leads through the handler too.
        EXPECT_TRUE(html->LoadPage(html->GetOpenedPage().BeforeLast('/') + "/resume.html"));
        pumpEvents();
        EXPECT_EQ(html->GetOpenedPageTitle(), u8("Lire le résumé d'un son traité"));
    }
    pumpEvents();
    EXPECT_EQ(topLevelWindows(), before) << "the help window goes with the viewer";
    for (const wxString& problem : log.problems) ADD_FAILURE() << "logged: " << problem.utf8_str();
}

TEST(HelpViewer, ReopeningReplacesTheBook)
{
    HelpViewer viewer;
    ASSERT_TRUE(viewer.openBook(kChm));
    const size_t entries = viewer.controller()->GetHelpData()->GetContentsArray().size();
    ASSERT_TRUE(viewer.openBook(kChm));
    EXPECT_EQ(viewer.controller()->GetHelpData()->GetContentsArray().size(), entries);
    EXPECT_EQ(viewer.controller()->GetHelpData()->GetBookRecArray().size(), 1u);
}

TEST(HelpViewer, RefusesFilesThatAreNoHelpBook)
{
    const fs::path dir = fs::temp_directory_path() / ("phonara-help-viewer-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path garbage = dir / "phonar.chm";
    {
        std::ofstream out(garbage, std::ios::binary);
        out << std::string(5000, 'x');
    }
    LogCapture log;
    for (const fs::path& path : {dir / "absent.chm", garbage, dir}) {
        SCOPED_TRACE(path.string());
        HelpViewer viewer;
        EXPECT_FALSE(viewer.openBook(wxString::FromUTF8(path.string())));
        EXPECT_EQ(viewer.controller(), nullptr);
        viewer.displayContents();  // nothing to show: does nothing
    }
    // A failed open also drops the book opened before.
    HelpViewer viewer;
    ASSERT_TRUE(viewer.openBook(kChm));
    EXPECT_FALSE(viewer.openBook(wxString::FromUTF8(garbage.string())));
    EXPECT_EQ(viewer.controller(), nullptr);
    EXPECT_TRUE(log.problems.empty());
    fs::remove_all(dir);
}

}  // namespace
