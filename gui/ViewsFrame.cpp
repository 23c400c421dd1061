// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/ViewsFrame.h"

#include "i18n/Language.h"
#include "i18n/Translate.h"

#include "gui/FigureCanvas.h"
#include "gui/Pictures.h"
#include "sound/SoundDoc.h"
#include "views/AxisTicks.h"
#include "views/FigureExport.h"

#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/intl.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>

namespace phonara {

namespace {

const wchar_t* const kFigureWildcard =
    wxTRANSLATE(L"Image PNG (*.png)|*.png|Dessin vectoriel SVG (*.svg)|*.svg|Document PDF (*.pdf)|*.pdf");

wxString fromUtf8(const std::string& text) { return wxString::FromUTF8(text.c_str()); }

// A time of the shown span: grouped with the decimal comma in French, as the
// figure's axes write it; with the decimal point in English.
std::string spanNumber(double seconds)
{
    return currentLanguage() == Language::French ? frenchNumber(seconds, 3) : localNumber(seconds, 3);
}

// A score, with the decimal comma in French and the point in English.
std::string scoreNumber(double score)
{
    return currentLanguage() == Language::French ? frenchNumber(score, 4) : localNumber(score, 4);
}

}  // namespace

ViewsFrame::ViewsFrame(wxWindow* parent)
    : wxFrame(parent, wxID_ANY, _(L"Vues"), wxDefaultPosition, wxSize(1100, 720), wxDEFAULT_FRAME_STYLE)
{
    auto* figureMenu = new wxMenu;
    figureMenu->Append(ID_EXPORT_FIGURE, _(L"&Exporter la figure...\tCtrl+E"),
                       _(L"Écrire la figure en PNG, SVG ou PDF"));
    figureMenu->Append(ID_WHOLE_SOUND, _(L"&Tout le son\tCtrl+0"), _(L"Montrer le son entier"));
    figureMenu->AppendSeparator();
    figureMenu->Append(wxID_CLOSE, _(L"&Fermer\tCtrl+W"), _(L"Fermer la fenêtre des vues"));
    auto* menuBar = new wxMenuBar;
    menuBar->Append(figureMenu, _(L"&Figure"));
    auto* soundMenu = new wxMenu;
    soundMenu->Append(ID_PLAY, _(L"&Reproduire\tCtrl+R"), _(L"Reproduire le son sélectionné"));
    soundMenu->Append(ID_STOP, _(L"&Arrêter\tCtrl+T"), _(L"Arrêter la lecture"));
    soundMenu->AppendSeparator();
    soundMenu->Append(ID_LIVE, _(L"Écoute en &direct\tCtrl+L"),
                      _(L"Écouter le microphone à travers l'implant simulé, ou arrêter l'écoute"));
    menuBar->Append(soundMenu, _(L"&Son"));
    SetMenuBar(menuBar);

    auto* tools = CreateToolBar(wxTB_HORIZONTAL | wxTB_TEXT);
    tools->SetToolBitmapSize(wxSize(32, 32));
    tools->AddTool(ID_PLAY, _(L"Reproduire"), wxBitmap(pictures::play), _(L"Reproduire le son sélectionné"));
    tools->AddTool(ID_STOP, _(L"Arrêter"), wxBitmap(pictures::stop), _(L"Arrêter la lecture"));
    tools->AddTool(ID_LIVE, _(L"Direct"), wxBitmap(pictures::live), _(L"Écoute en direct (Ctrl+L)"));
    tools->Realize();

    // What lies under the pointer, the span shown, live listening.
    status_ = CreateStatusBar(3);
    const int widths[] = {-3, -2, -3};
    status_->SetStatusWidths(3, widths);

    canvas_ = new FigureCanvas(this);
    // The scores as phonara-sim --score prints them, four decimals.
    scores_ = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                               wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(canvas_, 1, wxEXPAND);
    sizer->Add(scores_, 0, wxEXPAND | wxALL, 4);
    SetSizer(sizer);
    SetMinSize(wxSize(480, 320));

    canvas_->onHover = [this](const std::string& text) { status_->SetStatusText(fromUtf8(text), 0); };
    canvas_->onSpanChanged = [this] { showSpan(); };
    canvas_->setViews(nullptr, _(L"Aucun son sélectionné."));

    Bind(wxEVT_MENU, &ViewsFrame::OnExport, this, ID_EXPORT_FIGURE);
    Bind(wxEVT_MENU, &ViewsFrame::OnWholeSound, this, ID_WHOLE_SOUND);
    Bind(wxEVT_MENU, &ViewsFrame::OnClose, this, wxID_CLOSE);
    Bind(wxEVT_THREAD, &ViewsFrame::OnComputed, this);
    computer_ = std::make_unique<ViewsComputer>([this](std::uint64_t request, std::shared_ptr<const SoundViews> views) {
        auto* event = new wxThreadEvent(wxEVT_THREAD);
        event->SetExtraLong(static_cast<long>(request));
        event->SetPayload(std::move(views));
        wxQueueEvent(this, event);
    });
}

ViewsFrame::~ViewsFrame()
{
    // Stopped first: its last result must not be queued to a half-destroyed window.
    computer_.reset();
}

void ViewsFrame::showSound(const SoundDoc* sound)
{
    const Signal* signal = sound ? sound->signal() : nullptr;
    if (!signal) {
        askedSound_ = nullptr;
        // No request: the computer alone numbers requests (from 1), so 0
        // stands for the message, and any result still on its way is dropped.
        shown_ = asked_ = 0;
        canvas_->setViews(nullptr, sound ? _(L"Ce son n'a pas encore d'échantillons.") : _(L"Aucun son sélectionné."));
        SetTitle(_(L"Vues"));
        status_->SetStatusText(wxString(), 1);
        showScores(nullptr);
        return;
    }
    if (sound == askedSound_ && sound->getName() == askedName_ && signal->length() == askedLength_) return;
    askedSound_ = sound;
    askedName_ = sound->getName();
    askedLength_ = signal->length();

    ViewsComputer::Request request;
    request.name = wxFileName(fromUtf8(sound->getName())).GetFullName().utf8_str().data();
    request.sound = *signal;
    if (const Signal* right = sound->rightSignal()) {
        // Both ears, each under its own heading, and the sound they heard.
        request.right = *right;
        request.sourceName = wxFileName(fromUtf8(sound->sourceName())).GetFullName().utf8_str().data();
        request.sourceSpectrogram = sound->sourceSpectrogram();
    } else if (sound->getState() == SoundState::Processed || sound->pattern()) {
        if (const SimParams* params = sound->params()) request.params.emplace(*params);
        if (const ImplantMap* map = sound->map()) request.map.emplace(*map);
        request.sourceName = wxFileName(fromUtf8(sound->sourceName())).GetFullName().utf8_str().data();
        request.sourceSpectrogram = sound->sourceSpectrogram();
        request.pattern = sound->pattern();
        request.sourceSound = sound->sourceSignal();
    }
    scores_->SetLabelText(request.params && request.sourceSound ? _(L"Calcul des scores...") : wxString());
    SetTitle(wxString::Format(_(L"Vues : %s"), fromUtf8(request.name)));
    asked_ = computer_->compute(std::move(request));
    status_->SetStatusText(_(L"Calcul des images..."), 1);
}

void ViewsFrame::showPlayback(const SoundDoc* sound, std::optional<double> seconds)
{
    canvas_->setCursor(sound != nullptr && sound == askedSound_ && upToDate() ? seconds : std::nullopt);
}

void ViewsFrame::showLive(const wxString& line)
{
    if (status_->GetStatusText(2) != line) status_->SetStatusText(line, 2);
}

void ViewsFrame::OnComputed(wxThreadEvent& event)
{
    const auto request = static_cast<std::uint64_t>(event.GetExtraLong());
    if (request != asked_) return;  // a sound no longer selected
    shown_ = request;
    canvas_->setViews(event.GetPayload<std::shared_ptr<const SoundViews>>());
    showScores(canvas_->views());
}

void ViewsFrame::showScores(const SoundViews* views)
{
    wxString text;
    const wxString source = views ? fromUtf8(views->sourceName) : wxString();
    if (views && views->scores) {
        const IntelligibilityScores& s = *views->scores;
        text = wxString::Format(_(L"Scores contre %s : STOI %s ; ESTOI %s ; NCM %s"), source,
                                fromUtf8(scoreNumber(s.stoi)), fromUtf8(scoreNumber(s.estoi)),
                                fromUtf8(scoreNumber(s.ncm)));
    } else if (views && !views->scoresProblem.empty()) {
        text = wxString::Format(_(L"Pas de scores contre %s : %s"), source, fromUtf8(views->scoresProblem));
    }
    // As text: a "&" in a file name is no mnemonic.
    scores_->SetLabelText(text);
    scores_->SetToolTip(text);
}

wxString ViewsFrame::scoresText() const { return scores_->GetLabelText(); }

void ViewsFrame::showSpan()
{
    const SoundViews* views = canvas_->views();
    if (!views) return;
    const TimeSpan span = canvas_->span();
    status_->SetStatusText(fromUtf8(spanNumber(span.begin) + " – " + spanNumber(span.end) + " s"), 1);
}

bool ViewsFrame::exportFigure(const wxString& path, bool wholeSound)
{
    const SoundViews* views = canvas_->views();
    if (!views) return false;
    const wxString extension = wxFileName(path).GetExt().Lower();
    const FigureFormat format = parseFigureFormat(extension.utf8_str().data()).value_or(FigureFormat::Png);
    const TimeSpan span = wholeSound ? TimeSpan{0.0, std::max(views->duration, 1e-3)} : canvas_->span();
    std::string error;
    if (!writeFigure(path.utf8_str().data(), format, *views, span, error)) {
        wxMessageBox(fromUtf8(error), _(L"Exporter la figure"), wxOK | wxICON_ERROR, this);
        return false;
    }
    status_->SetStatusText(wxString::Format(_(L"Figure écrite : %s"), path), 0);
    return true;
}

void ViewsFrame::OnExport(wxCommandEvent& /*event*/)
{
    const SoundViews* views = canvas_->views();
    if (!views) {
        wxMessageBox(_(L"Il n'y a pas de figure à exporter : choisissez d'abord un son."), _(L"Exporter la figure"),
                     wxOK | wxICON_INFORMATION, this);
        return;
    }
    bool whole = true;
    if (canvas_->zoomed()) {
        wxMessageDialog which(this, _(L"Exporter le son entier ou seulement la partie affichée ?"),
                              _(L"Exporter la figure"), wxYES_NO | wxCANCEL | wxICON_QUESTION);
        which.SetYesNoLabels(_(L"Le son entier"), _(L"La partie affichée"));
        const int answer = which.ShowModal();
        if (answer == wxID_CANCEL) return;
        whole = answer == wxID_YES;
    }
    const wxString base = wxFileName(fromUtf8(views->name)).GetName();
    wxFileDialog dialog(this, _(L"Exporter la figure"), wxEmptyString, base + L".png", wxGetTranslation(kFigureWildcard), wxFD_SAVE);
    if (dialog.ShowModal() != wxID_OK) return;
    const wxString path = figurePath(dialog.GetPath(), dialog.GetFilterIndex());
    // Asked here whatever the user typed: the dialog's own question would
    // only cover the name typed, not the one with the type's extension.
    if (wxFileExists(path)) {
        const int answer = wxMessageBox(wxString::Format(_(L"Le fichier %s existe déjà. Voulez-vous le remplacer ?"), path),
                                        _(L"Exporter la figure"), wxYES_NO | wxNO_DEFAULT | wxICON_EXCLAMATION, this);
        if (answer != wxYES) return;
    }
    exportFigure(path, whole);
}

wxString ViewsFrame::figurePath(const wxString& typed, int filterIndex)
{
    static const FigureFormat kFormats[] = {FigureFormat::Png, FigureFormat::Svg, FigureFormat::Pdf};
    const FigureFormat format = kFormats[std::clamp(filterIndex, 0, 2)];
    wxFileName name(typed);
    // Another figure type's extension is replaced; any other stays part of
    // the name ("seance.1" becomes "seance.1.svg").
    if (parseFigureFormat(name.GetExt().Lower().utf8_str().data()))
        name.SetExt(wxString::FromAscii(figureExtension(format) + 1));
    else
        name.SetFullName(name.GetFullName() + wxString::FromAscii(figureExtension(format)));
    return name.GetFullPath();
}

void ViewsFrame::placeBeside(const wxWindow& beside)
{
    const int index = wxDisplay::GetFromWindow(&beside);
    const wxRect area = wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
    const wxRect main = beside.GetScreenRect();
    wxSize size = GetSize();
    size.DecTo(area.GetSize());
    // Beside the main window when there is room; else over its right part
    // only, at least half the screen wide, so its tree and buttons stay seen.
    const int room = area.GetRight() + 1 - (main.GetRight() + 1);
    size.x = std::min(size.x, std::max({room, area.width / 2, GetMinSize().x}));
    const int x = std::clamp(main.GetRight() + 1, area.x, area.GetRight() + 1 - size.x);
    const int y = std::clamp(main.y, area.y, area.GetBottom() + 1 - size.y);
    SetSize(x, y, size.x, size.y);
}

void ViewsFrame::OnWholeSound(wxCommandEvent& /*event*/) { canvas_->showWholeSound(); }

void ViewsFrame::OnClose(wxCommandEvent& /*event*/) { Close(); }

}  // namespace phonara
