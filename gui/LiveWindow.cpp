// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/LiveWindow.h"

#include "gui/EarsDialog.h"
#include "i18n/Translate.h"

#include <wx/accel.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cmath>

namespace phonara {

namespace {

constexpr int kRefreshMs = 100;
constexpr double kFloorDb = -60.0;
constexpr double kFallDbPerRefresh = 2.0;

double decibels(double peak) { return peak > 1e-5 ? 20.0 * std::log10(peak) : -100.0; }

wxString levelText(double db) { return db <= kFloorDb ? wxString(L"-∞ dB") : wxString::Format(L"%.0f dB", db); }

// Why the session could not start, for the user.
wxString whyNot(const LiveSession& session)
{
    switch (session.errorKind()) {
    case LiveSession::ErrorKind::NoAudio:
    case LiveSession::ErrorKind::NoDevice:
        return _(L"Aucun périphérique audio d'entrée et de sortie : l'écoute en direct est impossible.");
    case LiveSession::ErrorKind::UnknownDevice:
        return _(L"Le périphérique audio choisi n'est plus là.");
    default:
        return wxString::Format(_(L"Le périphérique audio refuse l'écoute en direct.\n%s"),
                                wxString::FromUTF8(session.error().c_str()));
    }
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(LiveWindow, wxFrame)
    EVT_BUTTON(ID_KEEP, LiveWindow::OnKeep)
    EVT_BUTTON(ID_STOP_LIVE, LiveWindow::OnStopLive)
    EVT_TIMER(ID_REFRESH, LiveWindow::OnRefresh)
    EVT_CLOSE(LiveWindow::OnClose)
wxEND_EVENT_TABLE()
// clang-format on

LiveWindow* LiveWindow::start(wxWindow* parent, const SimParams& params, const LiveSession::Options& options,
                              KeepHandler onKeep, SummaryHandler onSummary, ClosedHandler onClosed,
                              wxString& why, const std::optional<EarsSetup>& ears)
{
    auto live = std::make_unique<LiveListening>();
    if (!live->start(params, options, ears)) {
        why = whyNot(live->session());
        return nullptr;
    }
    auto* window =
        new LiveWindow(parent, std::move(live), std::move(onKeep), std::move(onSummary), std::move(onClosed));
    window->Show();
    return window;
}

LiveWindow::LiveWindow(wxWindow* parent, std::unique_ptr<LiveListening> live, KeepHandler onKeep,
                       SummaryHandler onSummary, ClosedHandler onClosed)
    : wxFrame(parent, wxID_ANY, _(L"Écoute en direct"), wxDefaultPosition, wxDefaultSize,
              (wxDEFAULT_FRAME_STYLE & ~(wxRESIZE_BORDER | wxMAXIMIZE_BOX)) | wxFRAME_FLOAT_ON_PARENT),
      live_(std::move(live)),
      onKeep_(std::move(onKeep)),
      onSummary_(std::move(onSummary)),
      onClosed_(std::move(onClosed)),
      refresh_(this, ID_REFRESH)
{
    auto* panel = new wxPanel(this);
    const int range = static_cast<int>(-kFloorDb);
    inputGauge_ = new wxGauge(panel, wxID_ANY, range, wxDefaultPosition, wxSize(220, 14));
    outputGauge_ = new wxGauge(panel, wxID_ANY, range, wxDefaultPosition, wxSize(220, 14));
    inputText_ = new wxStaticText(panel, wxID_ANY, L"-∞ dB", wxDefaultPosition, wxSize(70, -1));
    outputText_ = new wxStaticText(panel, wxID_ANY, L"-∞ dB", wxDefaultPosition, wxSize(70, -1));
    status_ = new wxStaticText(panel, wxID_ANY, L"");

    auto* grid = new wxFlexGridSizer(3, 5, 8);
    grid->Add(new wxStaticText(panel, wxID_ANY, _(L"Entrée")), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(inputGauge_, 1, wxALIGN_CENTER_VERTICAL);
    grid->Add(inputText_, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(new wxStaticText(panel, wxID_ANY, _(L"Sortie")), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(outputGauge_, 1, wxALIGN_CENTER_VERTICAL);
    grid->Add(outputText_, 0, wxALIGN_CENTER_VERTICAL);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(panel, ID_KEEP, _(L"&Garder l'écoute")), 0, wxRIGHT, 8);
    buttons->Add(new wxButton(panel, ID_STOP_LIVE, _(L"&Arrêter")), 0);

    auto* top = new wxBoxSizer(wxVERTICAL);
    ears_ = new wxStaticText(panel, ID_EARS_LINE, L"");
    top->Add(ears_, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    top->Add(grid, 0, wxALL, 10);
    top->Add(status_, 0, wxLEFT | wxRIGHT | wxEXPAND, 10);
    top->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 10);
    panel->SetSizer(top);
    top->SetSizeHints(this);
    // Ctrl+L stops listening from here too, as it starts and stops it in the
    // main window.
    wxAcceleratorEntry stopKey(wxACCEL_CTRL, 'L', ID_STOP_LIVE);
    SetAcceleratorTable(wxAcceleratorTable(1, &stopKey));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { stop(); }, ID_STOP_LIVE);
    showEars();
    refresh_.Start(kRefreshMs);
    refresh();
}

void LiveWindow::showEars()
{
    const std::optional<EarsSetup>& ears = live_->ears();
    const bool shown = ears && live_->running();
    if (shown)
        ears_->SetLabel(wxString::Format(_(L"Deux oreilles (%s), en stéréo : gauche et droite."),
                                         EarsDialog::modeName(ears->ears)));
    ears_->Show(shown);
    // The window fits its lines again, with or without this one.
    ears_->GetParent()->GetSizer()->SetSizeHints(this);
    Layout();
}

bool LiveWindow::setEars(const SimParams& params, const std::optional<EarsSetup>& ears, const ChannelLayout* layout,
                         wxString& why)
{
    if (!live_->running()) return true;  // stopped already: nothing plays
    const bool ok = live_->setEars(params, ears, layout);
    showEars();
    if (ok) return true;
    why = wxString::Format(_(L"L'écoute en direct n'a pas pu reprendre avec les nouvelles oreilles.\n%s"),
                           whyNot(live_->session()));
    // Stopped, but open: "Garder l'écoute" still keeps what was heard.
    refresh_.Stop();
    shownInput_ = shownOutput_ = -100.0;
    inputGauge_->SetValue(0);
    outputGauge_->SetValue(0);
    inputText_->SetLabel(levelText(kFloorDb));
    outputText_->SetLabel(levelText(kFloorDb));
    status_->SetLabel(_(L"Écoute arrêtée."));
    if (onSummary_) onSummary_(wxString());
    return false;
}

void LiveWindow::OnRefresh(wxTimerEvent& /*event*/) { refresh(); }

void LiveWindow::refresh()
{
    const LiveSession::Stats stats = live_->session().stats();
    shownInput_ = std::max(decibels(stats.inputPeak), shownInput_ - kFallDbPerRefresh);
    shownOutput_ = std::max(decibels(stats.outputPeak), shownOutput_ - kFallDbPerRefresh);
    auto show = [](double db, wxGauge* gauge, wxStaticText* text) {
        gauge->SetValue(static_cast<int>(std::clamp(db - kFloorDb, 0.0, -kFloorDb)));
        text->SetLabel(levelText(db));
    };
    show(shownInput_, inputGauge_, inputText_);
    show(shownOutput_, outputGauge_, outputText_);
    const auto dropouts = static_cast<unsigned long long>(stats.dropouts);
    // Each interruption once, with the sound all of them cost.
    const wxString lost = wxString::FromUTF8(localNumber(stats.droppedSeconds, 2) + " s");
    status_->SetLabel(wxString::Format(_(L"Latence : %.0f ms    Coupures : %llu (%s)    Durée : %.0f s"),
                                       stats.latency * 1e3, dropouts, lost, stats.seconds));
    if (onSummary_)
        onSummary_(wxString::Format(_(L"Direct : entrée %s, sortie %s, latence %.0f ms, coupures %llu (%s)"),
                                    levelText(shownInput_), levelText(shownOutput_), stats.latency * 1e3, dropouts,
                                    lost));
}

void LiveWindow::OnKeep(wxCommandEvent& /*event*/)
{
    const Signal heard = live_->session().keptInput();
    if (heard.length() > 0 && onKeep_) onKeep_(heard);
}

void LiveWindow::OnStopLive(wxCommandEvent& /*event*/) { Close(true); }

void LiveWindow::OnClose(wxCloseEvent& /*event*/)
{
    refresh_.Stop();
    live_->stop();
    if (onSummary_) onSummary_(wxString());
    if (onClosed_) onClosed_();
    Destroy();
}

}  // namespace phonara
