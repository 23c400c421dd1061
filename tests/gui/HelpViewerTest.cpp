// SPDX-License-Identifier: GPL-3.0-or-later
// The help viewer loads the books of the built help files (French phonar.chm,
// English phonar-en.chm) through the CHM handler: their contents, index and
// full-text search work, the help window opens on the first page, and
// unusable files are refused without a word.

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

// What each book shows of itself: its title, a few index keywords, a word of
// its full text found on two given pages, its first page and a linked page.
struct Book {
    const char* name;
    wxString chm;
    const char* title;
    std::vector<const char*> keywords;
    const char* searchWord;
    const char* firstPageTitle;
    const char* firstPageText;
    const char* summaryPageTitle;
};

const std::vector<Book>& books()
{
    static const std::vector<Book> list = {
        {"French", kChm, "Aide de Phonara",
         {"n-insérés-ic", "Détection de l'Enveloppe", "fStimulation", "WAVs Traités"}, "porte-électrodes",
         "Bienvenue dans Phonara", "implant cochléaire", "Lire le résumé d'un son traité"},
        {"English", wxString::FromUTF8(PHONARA_HELP_EN_CHM), "Phonara Help",
         {"n-insérés-ic", "Envelope detection", "fStimulation", "Processed WAVs"}, "electrode array",
         "Welcome to Phonara", "cochlear implant", "Reading the summary of a processed sound"},
    };
    return list;
}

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

// Both books have the same contents, entry for entry, each in its language.
TEST(HelpViewer, BooksHaveTheContentsOfTheHelpFiles)
{
    struct Entry {
        int level;
        const char* french;
        const char* english;
        const char* page;
    };
    const std::vector<Entry> expected = {
        {0, "Aide de Phonara", "Phonara Help", "html/index.html"},
        {1, "Bienvenue dans Phonara", "Welcome to Phonara", "html/index.html"},
        {1, "La fenêtre principale", "The main window", "html/fenetre.html"},
        {1, "Travailler avec les sons", "Working with sounds", "html/sons.html"},
        {2, "Ouvrir un fichier WAV", "Opening a WAV file", "html/sons.html#ouvrir"},
        {2, "Enregistrer un son", "Recording a sound", "html/sons.html#enregistrer"},
        {2, "Reproduire", "Play", "html/sons.html#reproduire"},
        {2, "Commencer la Simulation", "Start Simulation", "html/sons.html#simuler"},
        {2, "Sauvegarder", "Save", "html/sons.html#sauvegarder"},
        {2, "Fermer et quitter", "Closing and quitting", "html/sons.html#fermer"},
        {1, "Écoute en direct", "Live listening", "html/direct.html"},
        {2, "La latence", "Latency", "html/direct.html#latence"},
        {2, "Différences avec la simulation d'un son enregistré", "Differences from simulating a recorded sound",
         "html/direct.html#difference"},
        {1, "Les paramètres de simulation", "The simulation parameters", "html/parametres.html"},
        {2, "Le dialogue des paramètres", "The parameter dialog", "html/dialogue.html"},
        {2, "Fichiers de paramètres et fichiers WAV", "Parameter files and WAV files", "html/fichiers.html"},
        {1, "La carte d'un implant", "The map of an implant", "html/carte.html"},
        {2, "Le fichier de carte", "The map file", "html/carte.html#fichier"},
        {2, "Les formules et leurs sources", "The formulas and their sources", "html/carte.html#formules"},
        {2, "Lire le décalage", "Reading the mismatch", "html/carte.html#decalage"},
        {1, "Deux oreilles et vrais niveaux", "Two ears and real levels", "html/oreilles.html"},
        {2, "Le fichier d'oreilles", "The ears file", "html/oreilles.html#fichier"},
        {2, "Les niveaux", "Levels", "html/oreilles.html#niveaux"},
        {2, "La croissance de sonie", "Loudness growth", "html/oreilles.html#croissance"},
        {2, "L'oreille malentendante", "The impaired ear", "html/oreilles.html#perte"},
        {1, "Lire le résumé d'un son traité", "Reading the summary of a processed sound", "html/resume.html"},
        {1, "Voir ce que fait l'implant : les vues", "Seeing what the implant does: the views", "html/vues.html"},
        {2, "Lire un électrodogramme", "Reading an electrodogram", "html/vues.html#electrodogramme"},
        {2, "Exporter la figure", "Exporting the figure", "html/vues.html#exporter"},
        {1, "Comment fonctionne la simulation", "How the simulation works", "html/simulation.html"},
        {1, "Démarrage et fichier d'aide", "Start-up and the help file", "html/demarrage.html"},
        {1, "Raccourcis clavier", "Keyboard shortcuts", "html/raccourcis.html"},
        {1, "Pour la recherche : phonara-sim, Python et Dask", "For research: phonara-sim, Python and Dask",
         "html/recherche.html"},
        {1, "Mesurer l'intelligibilité et ajouter du bruit", "Measuring intelligibility and adding noise",
         "html/mesures.html"},
        {1, "Le test d'écoute", "The listening test", "html/testecoute.html"},
        {2, "Répondre", "Answering", "html/testecoute.html#repondre"},
        {2, "Noter des phrases", "Scoring sentences", "html/testecoute.html#phrases"},
        {2, "La règle et ses sources", "The rule and its sources", "html/testecoute.html#regle"},
        {2, "Lire le seuil", "Reading the threshold", "html/testecoute.html#seuil"},
        {2, "Le fichier de résultats", "The results file", "html/testecoute.html#csv"},
        {2, "Enregistrer un jeu de chiffres", "Recording a digit set", "html/testecoute.html#enregistrer"},
        {2, "Préparer une liste de phrases", "Preparing a sentence list", "html/testecoute.html#preparerphrases"},
    };
    for (const Book& book : books()) {
        SCOPED_TRACE(book.name);
        const bool english = std::string(book.name) == "English";
        HelpViewer viewer;
        ASSERT_TRUE(viewer.openBook(book.chm));
        ASSERT_NE(viewer.controller(), nullptr);
        const wxHtmlHelpDataItems& contents = viewer.controller()->GetHelpData()->GetContentsArray();
        ASSERT_EQ(contents.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            const char* name = english ? expected[i].english : expected[i].french;
            SCOPED_TRACE(name);
            EXPECT_EQ(contents[i].level, expected[i].level);
            EXPECT_EQ(contents[i].name, u8(name));
            EXPECT_EQ(contents[i].page, u8(expected[i].page));
        }
    }
}

TEST(HelpViewer, IndexAndSearchReachThePages)
{
    for (const Book& book : books()) {
        SCOPED_TRACE(book.name);
        HelpViewer viewer;
        ASSERT_TRUE(viewer.openBook(book.chm));
        wxHtmlHelpData* data = viewer.controller()->GetHelpData();

        std::vector<wxString> keywords;
        const wxHtmlHelpDataItems& index = data->GetIndexArray();
        for (size_t i = 0; i < index.size(); ++i) keywords.push_back(index[i].name);
        for (const char* keyword : book.keywords)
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
        const std::vector<wxString> found = search(book.searchWord);
        EXPECT_NE(std::find(found.begin(), found.end(), "html/simulation.html"), found.end());
        EXPECT_NE(std::find(found.begin(), found.end(), "html/parametres.html"), found.end());
        EXPECT_TRUE(search("xylophone").empty());
    }
}

TEST(HelpViewer, DisplaysTheFirstPageWithoutErrors)
{
    for (const Book& book : books()) {
        SCOPED_TRACE(book.name);
        const size_t before = topLevelWindows();
        LogCapture log;
        {
            HelpViewer viewer;
            ASSERT_TRUE(viewer.openBook(book.chm));
            viewer.displayContents();
            pumpEvents();
            wxHtmlHelpWindow* window = viewer.controller()->GetHelpWindow();
            ASSERT_NE(window, nullptr);
            wxHtmlWindow* html = window->GetHtmlWindow();
            ASSERT_NE(html, nullptr);
            EXPECT_TRUE(html->GetOpenedPage().EndsWith("#chm:/html/index.html")) << html->GetOpenedPage();
            EXPECT_EQ(html->GetOpenedPageTitle(), u8(book.firstPageTitle));
            EXPECT_TRUE(html->ToText().Contains(u8(book.firstPageText)));
            EXPECT_GT(topLevelWindows(), before);
            EXPECT_TRUE(window->GetParent()->GetLabel().StartsWith("Aide de Phonara")) << window->GetParent()->GetLabel();
            wxTreeCtrl* tree = window->GetTreeCtrl();
            ASSERT_NE(tree, nullptr);
            wxTreeItemIdValue cookie;
            const wxTreeItemId top = tree->GetFirstChild(tree->GetRootItem(), cookie);
            ASSERT_TRUE(top.IsOk());
            EXPECT_EQ(tree->GetItemText(top), u8(book.title));
            EXPECT_TRUE(tree->IsExpanded(top)) << "the contents open unfolded";

            // A link inside the book leads through the handler too.
            EXPECT_TRUE(html->LoadPage(html->GetOpenedPage().BeforeLast('/') + "/resume.html"));
            pumpEvents();
            EXPECT_EQ(html->GetOpenedPageTitle(), u8(book.summaryPageTitle));
        }
        pumpEvents();
        EXPECT_EQ(topLevelWindows(), before) << "the help window goes with the viewer";
        for (const wxString& problem : log.problems) ADD_FAILURE() << "logged: " << problem.utf8_str();
    }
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
