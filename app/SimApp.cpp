// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SimApp.h"

#include "gui/MainFrame.h"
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
#ifndef PHONARA_HELP_INSTALLED
#error "PHONARA_HELP_INSTALLED (where installing puts phonar.chm) must be defined by the build"
#endif

namespace phonara {

namespace {

const char* const kHelpFile = "phonar.chm";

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
// or the build's own as the README tells.
void refuseToStart(const wchar_t* reason)
{
    wxMessageBox(wxString(reason) + L"Une copie est installée avec le programme : " +
                     wxString::FromUTF8(PHONARA_HELP_INSTALLED) +
                     L"\nLe fichier README du programme explique comment la construire et l'installer.",
                 L"Erreur", wxICON_EXCLAMATION);
}

}  // namespace

SimApp::SimApp() = default;
SimApp::~SimApp() = default;

bool SimApp::OnInit()
{
    // The toolkit's own texts in French whatever the system's language. GTK
    // takes its language from gettext, where LANGUAGE outranks the locale.
    setenv("LANGUAGE", "fr", 1);
    locale.reset();
    locale = std::make_unique<wxLocale>();
    {
        wxLogNull quiet;  // a missing fr_FR locale leaves English texts, not an error box
        locale->Init(wxLANGUAGE_FRENCH, wxLOCALE_LOAD_DEFAULT);
    }
    // Numbers keep their decimal point everywhere: parameter files, the
    // summary lines, the dialog's fields and every C conversion.
    std::setlocale(LC_NUMERIC, "C");

    if (!wxFileExists(kHelpFile)) {
        refuseToStart(L"PHONAR ne peut pas démarrer parce que le fichier d'aide n'est pas présent!\n");
        return false;
    }
    const std::optional<std::string> digest = md5HexOfFile(kHelpFile);
    if (!digest || *digest != PHONARA_HELP_MD5) {
        refuseToStart(L"PHONAR ne peut pas démarrer parce que le fichier d'aide est corrompu!\n");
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
