// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The small window of live listening: input and output levels, the latency,
// the count of dropouts, and the buttons "Garder l'écoute" and "Arrêter".
//
// It owns the LiveListening: the sound runs while the window is open, and
// closing the window (its button, its close box, or stop()) ends it. The main
// window is told through three callbacks: when the user keeps what the
// microphone heard (a Signal at the working rate), the one-line summary of
// levels, latency and dropouts at each refresh (for the views window's status
// bar; an empty line when listening ends), and when the window closes.

#include "binaural/EarsSetup.h"
#include "params/SimParams.h"
#include "sound/LiveListening.h"

#include <wx/frame.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <optional>

class wxButton;
class wxGauge;
class wxStaticText;

namespace phonara {

class LiveWindow : public wxFrame {
public:
    using KeepHandler = std::function<void(const Signal&)>;
    using ClosedHandler = std::function<void()>;
    using SummaryHandler = std::function<void(const wxString&)>;

    // Starts listening with `params` and shows the window. On failure returns
    // null and sets `why` to a French sentence for the user. With `ears`
    // where something depends on level (two ears, real levels), both ears
    // play in stereo (LiveListening); otherwise today's single simulation.
    static LiveWindow* start(wxWindow* parent, const SimParams& params, const LiveSession::Options& options,
                             KeepHandler onKeep, SummaryHandler onSummary, ClosedHandler onClosed, wxString& why,
                             const std::optional<EarsSetup>& ears = std::nullopt);

    // New parameters, map and ears heard at once (parameters within 100 ms,
    // with a crossfade): a crossfade between two-ear setups, a restart
    // of a fraction of a second when the output goes from one channel to two
    // ears or back (LiveListening::setEars). False, with `why` in French for
    // the user, when that restart failed: the window then stays open and
    // stopped, so that what the microphone heard can still be kept.
    bool setEars(const SimParams& params, const std::optional<EarsSetup>& ears, const ChannelLayout* layout,
                 wxString& why);
    // Whether the sound runs (false after a failed restart).
    bool listening() const { return live_->running(); }
    // Ends the listening and closes the window (the closed handler runs).
    void stop() { Close(true); }

    enum { ID_KEEP = wxID_HIGHEST + 1, ID_STOP_LIVE, ID_REFRESH, ID_EARS_LINE };

private:
    LiveWindow(wxWindow* parent, std::unique_ptr<LiveListening> live, KeepHandler onKeep, SummaryHandler onSummary,
               ClosedHandler onClosed);

    void refresh();
    // The line naming the two ears in stereo, hidden with one channel.
    void showEars();
    void OnKeep(wxCommandEvent& event);
    void OnStopLive(wxCommandEvent& event);
    void OnRefresh(wxTimerEvent& event);
    void OnClose(wxCloseEvent& event);

    std::unique_ptr<LiveListening> live_;
    KeepHandler onKeep_;
    SummaryHandler onSummary_;
    ClosedHandler onClosed_;
    wxTimer refresh_;
    wxGauge* inputGauge_ = nullptr;
    wxGauge* outputGauge_ = nullptr;
    wxStaticText* inputText_ = nullptr;
    wxStaticText* outputText_ = nullptr;
    wxStaticText* status_ = nullptr;
    wxStaticText* ears_ = nullptr;
    // Peak levels shown, falling back slowly as meters do (dB).
    double shownInput_ = -100.0;
    double shownOutput_ = -100.0;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace phonara
