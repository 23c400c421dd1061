// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SimApp.h"

#include "gui/LanguageSetting.h"
#include "gui/MainFrame.h"
#include "i18n/Language.h"
#include "gui/Pictures.h"

#include <md5.h>

#include <wx/filefn.h>
#include <wx/icon.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include <array>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#ifndef PHONARA_HELP_MD5
#error "PHONARA_HELP_MD5 (the expected digest of phonar.chm) must be defined by the build"
#endif
#ifndef PHONARA_HELP_EN_MD5
#error "PHONARA_HELP_EN_MD5 (the expected digest of phonar-en.chm) must be defined by the build"
#endif
#ifndef PHONARA_HELP_INSTALLED
#error "PHONARA_HELP_INSTALLED (where installing puts the help files) must be defined by the build"
#endif
#ifndef PHONARA_HELP_EN_INSTALLED
#error "PHONARA_HELP_EN_INSTALLED (where installing puts the English help file) must be defined by the build"
#endif

namespace phonara {

namespace {

// The MD5 digest of the whole file as 32 lower-case hexadecimal digits, or
// nothing when the file cannot be read to its end. The file is hashed in
// pieces, so an unexpectedly huge file costs time, not memory.
std::optional<std::string> md5HexOfFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    MD5_CTX context;
    MD5Init(&context);
    std::array<char, 64 * 1024> piece;
    while (in) {
        in.read(piece.data(), piece.size());
        const std::streamsize got = in.gcount();
        if (got > 0) MD5Update(&context, reinterpret_cast<const unsigned char*>(piece.data()), size_t(got));
    }
    if (!in.eof()) return std::nullopt;  // a read error, not the end of the file
    unsigned char digest[MD5_DIGEST_LENGTH];
    MD5Final(digest, &context);
    char text[2 * MD5_DIGEST_LENGTH + 1];
    for (int i = 0; i < MD5_DIGEST_LENGTH; ++i) std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
    return std::string(text);
}

// The reason, then where a good copy of the help file is: the installed one,
// or the build's own as the README tells. One text per reason, so that each
// language words the whole message.
void refuseToStart(const wxString& reason)
{
    const wxString installed = wxString::FromUTF8(currentLanguage() == Language::French ? PHONARA_HELP_INSTALLED
                                                                                         : PHONARA_HELP_EN_INSTALLED);
    wxMessageBox(wxString::Format(_(L"%sUne copie est installée avec le programme : %s\n"
                                    "Le fichier README du programme explique comment la construire et l'installer."),
                                  reason, installed),
                 _(L"Erreur"), wxICON_EXCLAMATION);
}

}  // namespace

SimApp::SimApp() = default;
SimApp::~SimApp() = default;

bool SimApp::OnInit()
{
    // One name for the settings file (~/.phonara), whatever the executable.
    SetAppName("phonara");
    // The language: PHONARA_LANG, else the saved "Langue" choice, else the system's.
    locale.reset();
    locale = LanguageSetting::apply(chosenLanguage(LanguageSetting::saved()));

    // The help file of that language, checked against its own digest.
    const char* helpFile = LanguageSetting::helpFile();
    const char* expected = currentLanguage() == Language::French ? PHONARA_HELP_MD5 : PHONARA_HELP_EN_MD5;
    if (!wxFileExists(helpFile)) {
        refuseToStart(_(L"PHONAR ne peut pas démarrer parce que le fichier d'aide n'est pas présent!\n"));
        return false;
    }
    const std::optional<std::string> digest = md5HexOfFile(helpFile);
    if (!digest || *digest != expected) {
        refuseToStart(_(L"PHONAR ne peut pas démarrer parce que le fichier d'aide est corrompu!\n"));
        return false;
    }

    auto* frame = new MainFrame(nullptr, wxID_ANY, L"", wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE);
    // Asked for 300 x 300 where centring put it; the sizer's minimum size
    // still holds for this and later resizing.
    frame->SetSize(-1, -1, 300, 300, wxSIZE_USE_EXISTING);
    frame->SetIcon(wxIcon(pictures::icon));
    frame->Show(true);
    return true;
}

int SimApp::OnExit() { return 0; }

}  // namespace phonara
