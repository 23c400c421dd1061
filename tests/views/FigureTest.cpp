// SPDX-License-Identifier: GPL-3.0-or-later
// The figure: layout, axis labels, and exported files read back by real readers.

#include "dsp/CisProcessor.h"
#include "dsp/WorkingRate.h"
#include "i18n/Language.h"
#include "implant/ImplantMap.h"
#include "views/AxisTicks.h"
#include "views/FigureExport.h"
#include "views/FigureLayout.h"
#include "views/FigureRenderer.h"

#include <cairo-script.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>

namespace phonara {
namespace {

namespace fs = std::filesystem;

// A rising glide with a vowel-like buzz, half a second.
Signal glide() {
    Signal x(10000, kWorkingRate);
    double phase = 0.0;
    for (std::uint32_t t = 0; t < x.length(); ++t) {
        phase += 2.0 * std::numbers::pi * (300.0 + 0.6 * t) / kWorkingRate;
        x[t] = 0.6 * std::sin(phase) + 0.2 * std::sin(7.0 * phase);
    }
    return x;
}

SoundViews processedViews(const SimParams& p) {
    const Signal source = glide();
    auto pattern = std::make_shared<StimulationPattern>();
    NoiseGenerator noise;
    const Signal out = CisProcessor(p, kWorkingRate).process(source, noise, pattern.get());
    return SoundViews::ofProcessed("voix_cis0.wav", out, "voix.wav",
                                   std::make_shared<const Spectrogram>(Spectrogram::compute(source)), pattern, p);
}

TEST(AxisTicks, FrenchNumbersAndRoundSteps) {
    const std::pair<std::pair<double, int>, const char*> numbers[] = {
        {{1234.5, 1}, "1234,5"}, {{12345.0, 0}, "12\u202f345"}, {{-0.0001, 2}, "0,00"},
        {{-2.5, 1}, "-2,5"},     {{0.125, 3}, "0,125"},          {{1000000.0, 0}, "1\u202f000\u202f000"},
    };
    for (const auto& [in, expected] : numbers) EXPECT_EQ(frenchNumber(in.first, in.second), expected);

    const auto ticks = linearTicks(0.0, 2.6, 5);
    ASSERT_EQ(ticks.size(), 6u);
    EXPECT_EQ(ticks[1].label, "0,5");
    EXPECT_EQ(ticks[5].label, "2,5");
    const auto shifted = linearTicks(12.3, 12.9, 3);
    EXPECT_EQ(shifted.front().label, "12,4");
    EXPECT_TRUE(linearTicks(1.0, 1.0, 5).empty());
    EXPECT_TRUE(linearTicks(0.0, std::nan(""), 5).empty());

    const auto log = logTicks(100.0, 10000.0, 20);
    std::vector<std::string> labels;
    for (const Tick& t : log) labels.push_back(t.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"100", "200", "500", "1000", "2000", "5000", "10\u202f000"}));
    EXPECT_EQ(logTicks(100.0, 10000.0, 4).size(), 3u);
}

TEST(FigureLayout, PanelsInsideThePageAndHoverTexts) {
    SimParams p;
    p.freq_shift.set(true);
    const SoundViews views = processedViews(p);
    for (const auto& [w, h, scale] : {std::tuple{1600.0, 1000.0, 150 / 72.0}, std::tuple{768.0, 480.0, 1.0},
                                      std::tuple{500.0, 300.0, 96 / 72.0}}) {
        const FigureLayout layout = FigureLayout::arrange(views, w, h, scale, {0.0, views.duration});
        ASSERT_EQ(layout.panels.size(), 5u);
        for (const Panel& a : layout.panels) {
            EXPECT_GE(a.plot.x, 0.0);
            EXPECT_LE(a.plot.x + a.plot.w, w);
            EXPECT_GT(a.plot.w, 0.0);
            EXPECT_GT(a.plot.h, 0.0);
            for (const Panel& b : layout.panels) {
                if (&a == &b) continue;
                EXPECT_FALSE(a.plot.x < b.plot.x + b.plot.w && b.plot.x < a.plot.x + a.plot.w &&
                             a.plot.y < b.plot.y + b.plot.h && b.plot.y < a.plot.y + a.plot.h);
            }
        }
    }
    const FigureLayout layout = FigureLayout::arrange(views, 1600, 1000, 150 / 72.0, {0.0, 0.5});
    // The playback cursor's place: the inverse of the hover's time, nothing
    // outside the span.
    for (double t : {0.0, 0.1234, 0.5}) {
        ASSERT_TRUE(layout.xAt(t).has_value()) << t;
        EXPECT_NEAR(layout.timeAt(*layout.xAt(t)), t, 1e-12) << t;
    }
    EXPECT_FALSE(layout.xAt(0.6).has_value());
    EXPECT_FALSE(layout.xAt(-0.01).has_value());
    const Rect e = layout.panel(PanelKind::Electrodogram)->plot;
    // The lowest row is channel 1; the middle of the plot is 0.25 s.
    const std::string text = layout.describe(views, e.x + e.w / 2, e.y + e.h - 1);
    EXPECT_NE(text.find("Temps : 0,250 s"), std::string::npos) << text;
    EXPECT_NE(text.find("Canal 1 : analyse"), std::string::npos) << text;
    EXPECT_NE(text.find(" Hz, électrode 1, synthèse"), std::string::npos) << text;  // the band's edges, its electrode
    const Rect s = layout.panel(PanelKind::OwnSpectrogram)->plot;
    EXPECT_NE(layout.describe(views, s.x + 1, s.y + s.h / 2).find("Fréquence : 50"), std::string::npos);
    EXPECT_EQ(layout.describe(views, 1, 1), "");
    // An unprocessed sound: one spectrogram and its legend.
    const SoundViews plain = SoundViews::ofSound("voix.wav", glide());
    EXPECT_EQ(FigureLayout::arrange(plain, 800, 500, 1, {0, 1}).panels.size(), 2u);
    // Two ears: their source above them; a stereo sound without a source
    // (a mixture of noise) shows its ears alone.
    for (const bool withSource : {true, false}) {
        const SoundViews ears = SoundViews::ofStereo(
            "voix_cis0.wav", glide(), glide(), withSource ? "voix.wav" : "",
            withSource ? std::make_shared<const Spectrogram>(Spectrogram::compute(glide())) : nullptr);
        const FigureLayout arranged = FigureLayout::arrange(ears, 800, 500, 1, {0, 0.5});
        EXPECT_EQ(arranged.panel(PanelKind::SourceSpectrogram) != nullptr, withSource);
        ASSERT_NE(arranged.panel(PanelKind::OwnSpectrogram), nullptr);
        ASSERT_NE(arranged.panel(PanelKind::RightSpectrogram), nullptr);
        EXPECT_EQ(arranged.panel(PanelKind::Electrodogram), nullptr);
        EXPECT_LT(arranged.panel(PanelKind::OwnSpectrogram)->plot.y, arranged.panel(PanelKind::RightSpectrogram)->plot.y);
    }
}

// The share of pixels that are not white in an RGB24/ARGB32 PNG, with its size.
struct Picture {
    int width = 0, height = 0;
    double inked = 0.0;
};

Picture readPng(const fs::path& path) {
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> s(
        cairo_image_surface_create_from_png(path.c_str()), &cairo_surface_destroy);
    Picture picture;
    if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) return picture;
    picture.width = cairo_image_surface_get_width(s.get());
    picture.height = cairo_image_surface_get_height(s.get());
    const int stride = cairo_image_surface_get_stride(s.get());
    const unsigned char* data = cairo_image_surface_get_data(s.get());
    std::size_t inked = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if ((reinterpret_cast<const std::uint32_t*>(data + y * stride)[x] & 0xffffff) != 0xffffff) ++inked;
    picture.inked = static_cast<double>(inked) / (static_cast<double>(picture.width) * picture.height);
    return picture;
}

class FigureExport : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("phonara-figure-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(FigureExport, PngSvgAndPdfReadBackAtTheirSize) {
    SimParams p;
    p.eas.set(true);
    const SoundViews views = processedViews(p);
    std::string error;
    for (FigureFormat format : {FigureFormat::Png, FigureFormat::Svg, FigureFormat::Pdf}) {
        const fs::path file = dir / (std::string("voix_cis0") + figureExtension(format));
        ASSERT_TRUE(writeFigure(file.string(), format, views, {0.0, views.duration}, error)) << error;
        fs::path png = file;
        if (format == FigureFormat::Svg) {
#ifdef PHONARA_RSVG_CONVERT
            png = dir / "svg.png";
            const std::string command = std::string(PHONARA_RSVG_CONVERT) + " -d 150 -p 150 -b white -o '" +
                                        png.string() + "' '" + file.string() + "'";
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
#else
            continue;
#endif
        }
        if (format == FigureFormat::Pdf) {
#ifdef PHONARA_PDFTOPPM
            const std::string command = std::string(PHONARA_PDFTOPPM) + " -r 150 -png -singlefile '" +
                                        file.string() + "' '" + (dir / "pdf").string() + "'";
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
            png = dir / "pdf.png";
#else
            continue;
#endif
        }
        const Picture picture = readPng(png);
        EXPECT_NEAR(picture.width, 1600, 1) << file;
        EXPECT_NEAR(picture.height, 1000, 1) << file;
        // Three pictures, a legend and a band map: a good part is inked.
        EXPECT_GT(picture.inked, 0.3) << file;
        EXPECT_LT(picture.inked, 0.9) << file;
    }
    // The PNG says its resolution: 150 dpi is 5906 pixels per metre.
    std::ifstream in(dir / "voix_cis0.png", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const std::size_t phys = bytes.find("pHYs");
    ASSERT_NE(phys, std::string::npos);
    EXPECT_EQ(static_cast<unsigned char>(bytes[phys + 6]), 5906 >> 8);
    EXPECT_EQ(static_cast<unsigned char>(bytes[phys + 7]), 5906 & 0xff);
    // No temporary file left behind.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++files;
    EXPECT_EQ(files, 5u);
}

TEST_F(FigureExport, ZoomedSpanAndFailures) {
    const SoundViews plain = SoundViews::ofSound("voix.wav", glide());
    std::string error;
    const fs::path file = dir / "zoom.png";
    ASSERT_TRUE(writeFigure(file.string(), FigureFormat::Png, plain, {0.1, 0.2}, error,
                            {800, 500, 96.0}));
    const Picture picture = readPng(file);
    EXPECT_EQ(picture.width, 800);
    EXPECT_GT(picture.inked, 0.3);
    // A folder that does not exist: a French message naming the file, and
    // an existing figure is kept whole when a later write fails.
    EXPECT_FALSE(writeFigure((dir / "absent" / "x.pdf").string(), FigureFormat::Pdf, plain, {0, 1}, error));
    EXPECT_NE(error.find("absent/x.pdf"), std::string::npos) << error;
    EXPECT_EQ(parseFigureFormat("PDF"), FigureFormat::Pdf);
    EXPECT_EQ(parseFigureFormat("jpeg"), std::nullopt);
}

TEST_F(FigureExport, SavedByTheRulesOfEveryOtherFile) {
    const SoundViews plain = SoundViews::ofSound("voix.wav", glide());
    std::string error;
    // The longest name the folder takes (the temporary's name must not grow with it).
    const fs::path longest = dir / (std::string(251, 'f') + ".svg");
    ASSERT_TRUE(writeFigure(longest.string(), FigureFormat::Svg, plain, {0, 1}, error)) << error;
    EXPECT_GT(fs::file_size(longest), 0u);
    // A link stays a link and its file gets the figure, with its mode kept.
    fs::create_directory(dir / "real");
    const fs::path real = dir / "real" / "fig.png";
    std::ofstream(real) << "old";
    fs::permissions(real, fs::perms(0640));
    fs::create_symlink(real, dir / "fig.png");
    ASSERT_TRUE(writeFigure((dir / "fig.png").string(), FigureFormat::Png, plain, {0, 1}, error)) << error;
    EXPECT_TRUE(fs::is_symlink(dir / "fig.png"));
    EXPECT_EQ(readPng(real).width, readPng(dir / "fig.png").width);
    EXPECT_GT(fs::file_size(real), 3u);
    EXPECT_EQ(fs::status(real).permissions(), fs::perms(0640));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{longest.filename().string(), "fig.png", "real"}));
}

// The pixels of the electrodogram's mark colour in each channel's row.
std::vector<std::size_t> markedPixelsPerRow(const fs::path& png, const Rect& plot, std::uint32_t rows) {
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> s(
        cairo_image_surface_create_from_png(png.c_str()), &cairo_surface_destroy);
    std::vector<std::size_t> counts(rows, 0);
    const int stride = cairo_image_surface_get_stride(s.get());
    const unsigned char* data = cairo_image_surface_get_data(s.get());
    const double rowH = plot.h / rows;
    for (int y = static_cast<int>(plot.y) + 1; y < static_cast<int>(plot.y + plot.h) - 1; ++y)
        for (int x = static_cast<int>(plot.x) + 1; x < static_cast<int>(plot.x + plot.w) - 1; ++x)
            if (const std::uint32_t c = reinterpret_cast<const std::uint32_t*>(data + y * stride)[x] & 0xffffff;
                (c & 0xff) > 0x60 && ((c >> 16) & 0xff) < 0x40) {  // the marks' dark blue
                const auto k = static_cast<std::uint32_t>((plot.y + plot.h - y) / rowH);
                ++counts[std::min(k, rows - 1)];
            }
    return counts;
}

TEST_F(FigureExport, ElectrodogramDrawsNothingBelowItsFloorAndSaysTheLevel) {
    // Channel 1 loud throughout; channel 6 selected throughout at -54 dB of
    // it, as a band barely kept in a pause; the others never.
    SimParams p;
    auto pattern = std::make_shared<StimulationPattern>();
    pattern->channelCount = 12;
    pattern->workingRate = kWorkingRate;
    for (std::uint64_t t = 0; t < 10000; t += 10) {
        pattern->frameStart.push_back(t);
        pattern->frameFirst.push_back(pattern->channel.size());
        pattern->channel.insert(pattern->channel.end(), {0, 5});
        pattern->value.insert(pattern->value.end(), {1.0, 0.002});
    }
    pattern->frameFirst.push_back(pattern->channel.size());
    const Signal sound = glide();
    const SoundViews views = SoundViews::ofProcessed(
        "voix_cis0.wav", sound, "voix.wav", std::make_shared<const Spectrogram>(Spectrogram::compute(sound)),
        pattern, p);
    std::string error;
    const fs::path png = dir / "floor.png";
    ASSERT_TRUE(writeFigure(png.string(), FigureFormat::Png, views, {0.0, views.duration}, error)) << error;
    const FigureLayout layout = FigureLayout::arrange(views, 1600, 1000, 150 / 72.0, {0.0, views.duration});
    const Rect e = layout.panel(PanelKind::Electrodogram)->plot;
    const std::vector<std::size_t> marked = markedPixelsPerRow(png, e, 12);
    EXPECT_GT(marked[0], 1000u);
    for (std::uint32_t k = 1; k < 12; ++k) EXPECT_EQ(marked[k], 0u) << "channel " << k + 1;

    // The hover readout gives the level the drawing stands for.
    const double rowH = e.h / 12;
    const std::string loud = layout.describe(views, e.x + e.w / 2, e.y + e.h - rowH / 2);
    EXPECT_NE(loud.find("Niveau : 0 dB du maximum"), std::string::npos) << loud;
    const std::string faint = layout.describe(views, e.x + e.w / 2, e.y + e.h - 5.5 * rowH);
    EXPECT_NE(faint.find("Canal 6"), std::string::npos) << faint;
    EXPECT_NE(faint.find("Niveau : aucune stimulation"), std::string::npos) << faint;
}

// A sound made with an implant map: the band map pairs each analysis band
// with its electrode's place, the hover says the mismatch, and the figure
// draws it.
SoundViews mappedViews() {
    SimParams p;
    ImplantMap map;
    map.name = "essai";
    map.contacts = 8;
    map.spacingMm = 2.0;
    map.insertion = ImplantMap::Insertion::Depth;
    map.insertionValue = 18.0;  // shallow: every band heard higher
    map.off = {3};
    EXPECT_EQ(map.problem(), "");
    const Signal source = glide();
    const std::optional<ChannelLayout> channels = map.layout(p);
    auto pattern = std::make_shared<StimulationPattern>();
    NoiseGenerator noise;
    const Signal out = CisProcessor(p, kWorkingRate, &*channels).process(source, noise, pattern.get());
    return SoundViews::ofProcessed("voix_cis0.wav", out, "voix.wav",
                                   std::make_shared<const Spectrogram>(Spectrogram::compute(source)), pattern, p, &map);
}

TEST(FigureLayout, BandMapOfASoundMadeWithAMap) {
    const SoundViews views = mappedViews();
    ASSERT_TRUE(views.bands && views.bands->hasMap());
    EXPECT_EQ(views.bands->electrodes, (std::vector<int>{1, 2, 4, 5, 6, 7, 8}));
    EXPECT_EQ(views.electrodogram->channelCount(), 7u);

    const FigureLayout layout = FigureLayout::arrange(views, 1600, 1000, 150 / 72.0, {0.0, 0.5});
    const Rect e = layout.panel(PanelKind::Electrodogram)->plot;
    const double rowH = e.h / 7;
    const std::string third = layout.describe(views, e.x + e.w / 2, e.y + e.h - 2.5 * rowH);
    EXPECT_NE(third.find("Canal 3 : analyse "), std::string::npos) << third;
    EXPECT_NE(third.find(", électrode 4, place "), std::string::npos) << third;
    EXPECT_NE(third.find(" Hz (décalage +"), std::string::npos) << third;
    const Rect b = layout.panel(PanelKind::BandMap)->plot;
    double lo, hi;
    bandMapRange(*views.bands, lo, hi);
    const BandLayout& a = views.bands->analysis;
    const double centre = std::sqrt(a.low[0] * a.high[0]);
    const double y = b.y + b.h - (std::log(centre) - std::log(lo)) / (std::log(hi) - std::log(lo)) * b.h;
    const std::string band = layout.describe(views, b.x + b.w / 2, y);
    EXPECT_NE(band.find("Canal 1 : analyse " + frenchNumber(a.low[0], 0) + "–" + frenchNumber(a.high[0], 0) +
                        " Hz, électrode 1, place " + frenchNumber(views.bands->place[0], 0) + " Hz (décalage " +
                        signedOctaves(views.bands->mismatchOctaves(0)) + ")"),
              std::string::npos)
        << band;

    std::string error;
    const fs::path svg = fs::path(testing::TempDir()) / "carte.svg";
    ASSERT_TRUE(writeFigure(svg.string(), FigureFormat::Svg, views, {0.0, views.duration}, error)) << error;
    EXPECT_GT(fs::file_size(svg), 1000u);
}

// Every text the figure draws, as cairo's script surface records the
// show-text operations.
std::string drawnTexts(const SoundViews& views, const FigureLayout& layout) {
    std::string script;
    const auto append = [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
    };
    cairo_device_t* device = cairo_script_create_for_stream(append, &script);
    cairo_surface_t* surface = cairo_script_surface_create(device, CAIRO_CONTENT_COLOR_ALPHA, layout.width, layout.height);
    cairo_t* cr = cairo_create(surface);
    drawFigure(cr, views, layout, FigureStyle{});
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    cairo_device_finish(device);
    cairo_device_destroy(device);
    // The script writes its strings PostScript-style: \( \) \\ and octal bytes.
    std::string texts;
    for (std::size_t i = 0; i < script.size(); ++i) {
        if (script[i] != '\\' || i + 1 == script.size()) {
            texts += script[i];
        } else if (script[i + 1] >= '0' && script[i + 1] <= '7') {
            int byte = 0;
            for (int n = 0; n < 3 && i + 1 < script.size() && script[i + 1] >= '0' && script[i + 1] <= '7'; ++n)
                byte = byte * 8 + (script[++i] - '0');
            texts += static_cast<char>(byte);
        } else {
            texts += script[++i];
        }
    }
    return texts;
}

// The figure's titles, axis labels, legends and pointer texts in the
// language in use, numbers with its decimal mark; French stays as it was.
TEST(FigureLayout, LabelsAndNumbersFollowTheLanguage) {
    const SoundViews views = mappedViews();
    const FigureLayout layout = FigureLayout::arrange(views, 1600, 1000, 150 / 72.0, {0.0, 0.5});
    const Rect e = layout.panel(PanelKind::Electrodogram)->plot;
    const double rowH = e.h / 7;
    const struct {
        Language language;
        std::vector<std::string> drawn;
        std::vector<std::string> hover;
        std::string absent;
    } cases[] = {
        {Language::French,
         {"Temps (s)", "Fréquence (kHz)", "Niveau (dB)", "Bandes de la carte", "Analyse", "Place", "décalage moyen +",
          "Spectrogramme du son d'origine : voix.wav", "voix_cis0.wav (simulé depuis voix.wav)", "0,1"},
         {"Temps : 0,250 s   Canal 3 : analyse ", ", électrode 4, place ", " Hz (décalage +"},
         "Time"},
        {Language::English,
         {"Time (s)", "Frequency (kHz)", "Level (dB)", "Bands of the map", "Analysis", "Place", "mean shift +",
          "Spectrogram of the original sound: voix.wav", "voix_cis0.wav (simulated from voix.wav)", "0.1"},
         {"Time: 0.250 s   Channel 3: analysis ", ", electrode 4, place ", " Hz (shift +"},
         "Temps"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(languageCode(c.language));
        setCurrentLanguage(c.language);
        const std::string texts = drawnTexts(views, layout);
        for (const std::string& t : c.drawn) EXPECT_NE(texts.find(t), std::string::npos) << t;
        EXPECT_EQ(texts.find(c.absent), std::string::npos);
        const std::string hover = layout.describe(views, e.x + e.w / 2, e.y + e.h - 2.5 * rowH);
        for (const std::string& t : c.hover) EXPECT_NE(hover.find(t), std::string::npos) << hover;
        EXPECT_EQ(signedOctaves(0.0), c.language == Language::French ? "0,00 oct." : "0.00 oct.");
    }
    setCurrentLanguage(Language::French);
}

}  // namespace
}  // namespace phonara
