// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/SimulationRun.h"

#include "dsp/BlockProcessor.h"
#include "dsp/NoiseGenerator.h"
#include "dsp/WorkingRate.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/app.h>
#include <wx/utils.h>

#include <atomic>
#include <exception>
#include <functional>
#include <system_error>
#include <thread>

namespace phonara {

namespace {

constexpr int kGaugeRange = 1000;
constexpr int kPollMs = 50;

// What the helper thread and the GUI thread share.
struct Progress {
    std::atomic<double> fraction{0.0};
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    std::optional<Signal> result;
    std::exception_ptr failure;
};

// Runs `task` on a helper thread (on this one when no thread can start) while
// the progress window is up; returns once it has finished. The task reports
// how far it is in `progress.fraction` and stops when `progress.cancel` is set.
void runBehindWindow(wxWindow* parent, Progress& progress, const std::function<void()>& task)
{
    auto work = [&] {
        try {
            task();
        } catch (...) {
            progress.failure = std::current_exception();
        }
        progress.done.store(true);
        wxWakeUpIdle();
    };

    // The window: what runs, how far it is, and the way out. Its controls
    // sit on a panel that takes the keyboard focus itself (none of them
    // does), so Escape reaches the window's hook below.
    wxDialog window(parent, wxID_ANY, wxGetTranslation(SimulationRun::kTitle), wxDefaultPosition, wxDefaultSize, wxCAPTION);
    auto* holder = new wxPanel(&window, wxID_ANY);
    auto* text = new wxStaticText(holder, wxID_ANY, _(L"Simulation du son en cours..."));
    auto* gauge = new wxGauge(holder, wxID_ANY, kGaugeRange, wxDefaultPosition, wxSize(280, -1));
    auto* cancel = new wxButton(holder, wxID_CANCEL, _(L"Annuler"));
    // Return must not cancel a run by accident: the button takes no focus
    // (Escape and a click still reach it).
    cancel->SetCanFocus(false);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(text, 0, wxALL, 10);
    sizer->Add(gauge, 0, wxLEFT | wxRIGHT | wxEXPAND, 10);
    sizer->Add(cancel, 0, wxALL | wxALIGN_RIGHT, 10);
    holder->SetSizerAndFit(sizer);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(holder, 1, wxEXPAND);
    window.SetSizerAndFit(outer);
    window.CentreOnParent();

    wxGUIEventLoop loop;
    auto askToStop = [&] {
        progress.cancel.store(true);
        cancel->Disable();
        text->SetLabel(_(L"Annulation..."));
    };
    cancel->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { askToStop(); });
    window.Bind(wxEVT_CHAR_HOOK, [&](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE)
            askToStop();
        else
            event.Skip();
    });
    window.Bind(wxEVT_CLOSE_WINDOW, [&](wxCloseEvent& event) {
        if (event.CanVeto()) event.Veto();
        askToStop();
    });
    wxTimer poll(&window);
    bool focused = false;
    window.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        // Nothing in the window takes the focus, so the keyboard would stay
        // with the disabled main window and Escape never reach the hook
        // above: once the window is on screen, it takes the focus itself.
        if (!focused) {
            focused = true;
            window.Raise();
            holder->SetFocus();
        }
        gauge->SetValue(static_cast<int>(progress.fraction.load() * kGaugeRange));
        if (progress.done.load() && loop.IsRunning()) loop.Exit();
    });

    std::thread helper;
    try {
        helper = std::thread(work);
    } catch (const std::system_error&) {
        // No helper thread: the run blocks the window as it used to.
        work();
    }

    if (!progress.done.load()) {
        // Every other window stays disabled until the run is over, so input
        // aimed at them is dropped while the loop below handles it.
        window.Show();
        wxWindowDisabler disabler(&window);
        poll.Start(kPollMs);
        loop.Run();
        poll.Stop();
        if (helper.joinable()) helper.join();
        // Anything that reached the disabled windows before they come back
        // is dropped too.
        wxEventLoopBase* active = wxEventLoopBase::GetActive();
        if (active) active->YieldFor(wxEVT_CATEGORY_USER_INPUT);
    }
    if (helper.joinable()) helper.join();
    window.Hide();
    if (progress.failure) std::rethrow_exception(progress.failure);
}

}  // namespace

std::optional<Signal> SimulationRun::run(wxWindow* parent, const Signal& input, const SimParams& params,
                                         StimulationPattern* pattern, const ChannelLayout* layout) {
    const BlockProcessor processor(params, kWorkingRate, layout);
    Progress progress;
    runBehindWindow(parent, progress, [&] {
        progress.result = processor.process(input, NoiseGenerator::shared(), [&](double f) {
            progress.fraction.store(f);
            return !progress.cancel.load();
        }, pattern);
    });
    return std::move(progress.result);
}

std::optional<BinauralSimulator::Stereo> SimulationRun::runEars(wxWindow* parent, const Signal& left,
                                                                const Signal& right,
                                                                const BinauralSimulator& simulator,
                                                                std::int32_t seed) {
    Progress progress;
    std::optional<BinauralSimulator::Stereo> result;
    runBehindWindow(parent, progress, [&] {
        result = simulator.process(left, right, seed, [&](double f) {
            progress.fraction.store(f);
            return !progress.cancel.load();
        });
    });
    return result;
}

}  // namespace phonara
