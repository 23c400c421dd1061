// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The views window: the pictures of the sound selected in the main window's
// tree (its spectrogram; for a processed sound also its source's spectrogram,
// the electrodogram and the band map), with its own status bar for what lies
// under the pointer, the span shown and, while live listening runs, its
// levels, latency and dropouts; and "Exporter la figure..." to PNG, SVG or PDF.
//
// The window keeps no pointer to a sound document: showSound copies what the
// pictures need, so closing a sound never leaves the window reading freed
// memory. The pictures are computed by a ViewsComputer thread; the result
// comes back to the GUI thread as an event, and a result for a sound no
// longer selected is dropped.

#include "views/ViewsComputer.h"

#include <wx/frame.h>

#include <cstdint>
#include <memory>
#include <optional>

class wxStaticText;
class wxStatusBar;
class wxThreadEvent;

namespace phonara {

class FigureCanvas;
class SoundDoc;

class ViewsFrame : public wxFrame {
public:
    // ID_PLAY, ID_STOP and ID_LIVE are the main window's commands offered
    // here too (its owner binds them), so a small screen where this window
    // hides the main one still has them at hand.
    enum { ID_EXPORT_FIGURE = 100, ID_WHOLE_SOUND, ID_PLAY, ID_STOP, ID_LIVE };

    explicit ViewsFrame(wxWindow* parent);

    // Places the window within the screen of `beside`, to its right where
    // there is room, else against the screen's right edge; never larger
    // than that screen's work area.
    void placeBeside(const wxWindow& beside);
    ~ViewsFrame() override;

    // Shows the pictures of `sound` (null, or a sound without samples: a
    // short message instead). Returns at once; the pictures follow.
    void showSound(const SoundDoc* sound);

    // The playback cursor: at `seconds` of `sound` when the window shows it,
    // else none (the pointer is only compared, never read).
    void showPlayback(const SoundDoc* sound, std::optional<double> seconds);

    // The line of live listening in the status bar's last field (empty when
    // it stops).
    void showLive(const wxString& line);

    // For tests: the canvas, and whether the pictures of the last sound
    // asked for are shown.
    FigureCanvas* canvas() const { return canvas_; }
    bool upToDate() const { return shown_ == asked_; }
    // The line under the pictures: a processed sound's scores against its
    // source, or why there are none (empty for any other sound).
    wxString scoresText() const;

    // Writes the figure as `path`'s format (by its extension, PNG when it has
    // none of the three) over the whole sound or the span shown. False (with a
    // message box) on failure.
    bool exportFigure(const wxString& path, bool wholeSound);

    // The file an export writes for the name typed in its dialog and the
    // type chosen there (0 PNG, 1 SVG, 2 PDF): the name with that type's
    // extension, so the file is always of the type chosen.
    static wxString figurePath(const wxString& typed, int filterIndex);

private:
    void OnExport(wxCommandEvent& event);
    void OnWholeSound(wxCommandEvent& event);
    void OnClose(wxCommandEvent& event);
    void OnComputed(wxThreadEvent& event);
    void showSpan();
    void showScores(const SoundViews* views);

    FigureCanvas* canvas_ = nullptr;
    wxStatusBar* status_ = nullptr;
    wxStaticText* scores_ = nullptr;
    std::unique_ptr<ViewsComputer> computer_;
    // Request numbers are the computer's; 0 is "none", a message shown.
    std::uint64_t asked_ = 0;  // the last request
    std::uint64_t shown_ = 0;  // the request whose pictures are shown
    // What is shown or asked for, to skip recomputing the same sound when
    // the selection moves between its summary lines.
    const SoundDoc* askedSound_ = nullptr;
    std::string askedName_;
    std::size_t askedLength_ = 0;
};

}  // namespace phonara
