// SPDX-License-Identifier: GPL-3.0-or-later
#include "methods/MethodsDescription.h"

#include "dsp/CisProcessor.h"
#include "dsp/FirFilter.h"
#include "dsp/OutputDelay.h"
#include "dsp/PeakNormaliser.h"
#include "dsp/RectifierDetector.h"
#include "dsp/SynthesisStage.h"
#include "dsp/WorkingRate.h"
#include "methods/DescriptionText.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <utility>

namespace phonara {

namespace {

using Language = MethodsDescription::Language;

// Turns the language enum into the boolean that the shared description_text formatter takes. Every
// number in the text goes through it, with the number of decimals chosen by the caller.
std::string num(double value, int decimals, Language language) {
    return description_text::num(value, decimals, language == Language::French);
}

// Returns the English or the French literal by passing the French flag to the shared helper. Both
// strings are fixed literals, so the returned pointer stays valid for the whole program, and the
// callers can hold it or concatenate it freely.
const char* tr(Language language, const char* en, const char* fr) {
    return description_text::tr(language == Language::French, en, fr);
}

// Asymptotic slope of an order-n Butterworth response: 6n dB per octave.
std::string slope(unsigned order, Language language) {
    // Example: order 2 gives "12 dB/octave". The 6th-order band-pass below is passed 3 because
    // each of its skirts falls like an order-3 low-pass, giving 18 dB/octave. The unit reads the
    // same in both languages.
    return std::to_string(6 * order) + tr(language, " dB/octave", " dB/octave");
}

}  // namespace

// The layout is copied into the optional member only when a pointer is given. A null layout leaves
// it empty, which text() treats as the unmapped, logarithmically spaced case. The caller's layout
// need not outlive this object.
MethodsDescription::MethodsDescription(const SimParams& params, const ChannelLayout* layout, Context context)
    : params_(params), context_(std::move(context)) {
    if (layout) layout_ = *layout;
}

// Only the exact lowercase names "en" and "fr" are accepted. Anything else, such as "EN", "de" or
// an empty string, yields nullopt so the caller can reject it.
std::optional<MethodsDescription::Language> MethodsDescription::languageFromName(const std::string& name) {
    if (name == "en") return Language::English;
    if (name == "fr") return Language::French;
    return std::nullopt;
}

// Builds one Markdown document in a fixed order: a top heading, the Methods paragraph, the
// settings table and then the channel table. Each sentence and row reads its numbers from a
// CisProcessor built here, so repeated calls rebuild the engine every time.
std::string MethodsDescription::text(Language L) const {
    const SimParams& p = params_;
    const std::uint32_t fs = kWorkingRate;
    // Points into this object's own copy of the layout. The engine, the paragraph and the channel
    // table therefore all read the same layout, or none at all.
    const ChannelLayout* layout = layout_ ? &*layout_ : nullptr;
    // The engine of a run with these settings: its bands are the ones reported.
    const CisProcessor engine(p, fs, layout);
    const BandLayout& analysis = engine.analysis().bands();
    const BandLayout& synthesis = engine.synthesis().bands();
    // m counts the analysis bands only. The synthesis layout can hold fewer bands, for example
    // when its range is empty, which is why the channel table checks synthesis.count() row by row.
    const std::uint32_t m = analysis.count();
    const std::uint32_t nOn = engine.analysis().nOn();
    // An envelopeDetection value of 0 selects the quadrature FIR (Hilbert) path. Any other value
    // is described as rectification plus low-pass, and the tables then print no analysis FIR taps.
    const bool hilbert = p.envelopeDetection.get() == 0;
    // Example: a rate of 900 pulses per second gives a smoothing cutoff of 900 / 2.4 = 375.0 Hz.
    const double smoothCutoff = p.rate.get() / 2.4;
    const double delayMs = outputDelaySeconds(p, fs) * 1000.0;
    const double peak = PeakNormaliser::kPeak;
    // Example: a 20 mm array with 16 electrodes gives 20 / 15 = 1.333 mm. With one electrode or
    // none there is no gap to divide into, so the spacing is 0 instead of a division by zero.
    const double spacing = p.n_chan_ci.get() > 1 ? p.length_ci.get() / (p.n_chan_ci.get() - 1) : 0.0;
    // With no analysis bands, front() and back() would be undefined, so the edges fall back to 0
    // Hz. The synthesis edges below use the same guard.
    const double lowEdge = m ? analysis.low.front() : 0.0;
    const double highEdge = m ? analysis.high.back() : 0.0;
    const double synthLow = synthesis.count() ? synthesis.low.front() : 0.0;
    const double synthHigh = synthesis.count() ? synthesis.high.back() : 0.0;
    const bool mapped = layout != nullptr;
    // An empty map name is printed as "?" so the sentence and table still read as complete.
    const std::string mapName = context_.mapName.empty() ? std::string("?") : context_.mapName;

    using Side = Context::Side;
    // An ear section is produced only when a side is set. Real levels apply only within an ear, so
    // a standalone description always uses peak scaling.
    const bool ear = context_.side != Side::None;
    const bool realLevels = ear && context_.realLevels;
    // An ear's section sits one heading level below the ears' description.
    const std::string h = ear ? "##" : "#";
    // The settings table and the channel table take consecutive numbers starting at firstTable.
    // The "Table N" references written into the paragraph therefore match the headings produced
    // below.
    const std::string settingsTable = std::to_string(context_.firstTable);
    const std::string channelTable = std::to_string(context_.firstTable + 1);

    std::ostringstream o;
    // A standalone description opens with a top-level title. An ear gets its own side-specific
    // second-level title instead.
    if (!ear)
        o << tr(L, "# Processing description", "# Description du traitement") << "\n\n";
    else if (context_.side == Side::Left)
        o << tr(L, "## Left ear: implant processing", "## Oreille gauche : traitement de l'implant") << "\n\n";
    else
        o << tr(L, "## Right ear: implant processing", "## Oreille droite : traitement de l'implant") << "\n\n";

    // The paragraph.
    o << h << tr(L, "# Methods\n\n", "# Méthodes\n\n");
    // The input sentence differs by case. An ear is said to take its own channel of each sound,
    // while a standalone run is described as mixing down to mono. Both are then resampled to the
    // working rate fs.
    o << tr(L, "Sounds were processed with the cochlear-implant simulation of phonara-sim ",
            "Les sons ont été traités par la simulation d'implant cochléaire de phonara-sim ")
      << tr(L, "version ", "version ") << context_.version << " (" << tr(L, "build ", "compilation ")
      << context_.build << "). "
      << (ear ? tr(L, "This ear received its own channel of each sound (a mono sound fed both ears), resampled to ",
                   "Cette oreille a reçu la voie de chaque son qui lui revient (un son mono alimentant les deux "
                   "oreilles), rééchantillonnée à ")
              : tr(L, "Each sound was mixed to mono and resampled to ", "Chaque son a été ramené à une voie et rééchantillonné à "))
      << fs << " Hz. ";
    // With a map, the band count, the edges and the map name come from the layout-driven engine,
    // and the reader is pointed to the channel table for the per-band values.
    if (mapped) {
        o << tr(L, "The analysis and synthesis bands of the ", "Les bandes d'analyse et de synthèse des ") << m
          << tr(L, " active electrodes and their places were taken from the implant map « ",
                " électrodes actives et leurs positions proviennent de la carte d'implant « ")
          << mapName << tr(L, " », from ", " », de ") << num(lowEdge, 1, L) << tr(L, " to ", " à ")
          << num(highEdge, 1, L) << " Hz (" << tr(L, "Table ", "tableau ") << channelTable << "). ";
    } else {
        // Without a map, the bands are described as equal-width on a log axis. When EAS is on, the
        // text adds that the low edge is the acoustic cutoff.
        o << tr(L, "The signal was split into ", "Le signal a été découpé en ") << m
          << tr(L, " analysis bands of equal width on a logarithmic frequency axis from ",
                " bandes d'analyse de largeur égale sur un axe de fréquence logarithmique, de ")
          << num(lowEdge, 1, L) << tr(L, " to ", " à ") << num(highEdge, 1, L) << " Hz"
          << (p.eas.get() ? tr(L, " (the lower edge is the acoustic cutoff; Table ",
                               " (la limite basse est la coupure acoustique ; tableau ")
                          : tr(L, " (Table ", " (tableau "))
          << channelTable << "). ";
    }
    // The tap limit is printed from FirFilter::kTaps. The sizing formula and the side-lobe figure,
    // however, are fixed text.
    if (hilbert) {
        o << tr(L, "In each band the envelope was the magnitude of a quadrature pair of Hamming-windowed sine and cosine "
                   "FIR filters tuned to the band (at most ",
                "Dans chaque bande, l'enveloppe était le module d'une paire en quadrature de filtres RIF sinus et "
                "cosinus à fenêtre de Hamming accordés sur la bande (au plus ")
          << FirFilter::kTaps
          << tr(L, " taps, 1.53 × fs / bandwidth rounded up to an even number; side lobes below −43 dB). ",
                " coefficients, 1,53 × fe / largeur arrondi au nombre pair supérieur ; lobes secondaires sous −43 dB). ");
    } else {
        // The band-pass slope is printed through slope(3), and the detector's low-pass cutoff
        // comes from RectifierDetector::kSmoothingCutoff.
        o << tr(L, "In each band the envelope was obtained by a 6th-order Butterworth band-pass filter (−3 dB at the band "
                   "edges, ",
                "Dans chaque bande, l'enveloppe a été obtenue par un filtre passe-bande de Butterworth d'ordre 6 "
                "(−3 dB aux limites de la bande, pentes de ")
          << slope(3, L)
          << tr(L, " slopes), full-wave rectification and a 2nd-order Butterworth low-pass filter at ",
                "), un redressement double alternance et un filtre passe-bas de Butterworth d'ordre 2 à ")
          << num(RectifierDetector::kSmoothingCutoff, 0, L) << " Hz (" << slope(2, L) << "). ";
    }
    // The n-of-m wording is built from the engine's counts. For example, 8 kept out of 22 bands
    // prints "8-of-22".
    o << tr(L, "The envelopes were smoothed by a 2nd-order Butterworth low-pass filter at ",
            "Les enveloppes ont été lissées par un filtre passe-bas de Butterworth d'ordre 2 à ")
      << num(smoothCutoff, 1, L) << tr(L, " Hz (stimulation rate / 2.4, ", " Hz (cadence de stimulation / 2,4, ")
      << slope(2, L) << tr(L, "), sampled at a stimulation rate of ", "), échantillonnées à une cadence de stimulation de ")
      << num(p.rate.get(), 0, L) << tr(L, " pulses per second per channel; in each frame only the ",
                                        " impulsions par seconde et par canal ; à chaque trame, seuls les ")
      << nOn << tr(L, " largest of the ", " plus grands des ") << m
      << tr(L, " channel envelopes were kept (n-of-m, ", " canaux ont été gardés (n-de-m, ") << nOn << "-" << tr(L, "of", "de")
      << "-" << m << tr(L, "), each held until the next frame and smoothed again by the same filter. ",
                        "), chacun maintenu jusqu'à la trame suivante puis lissé à nouveau par le même filtre. ");
    // With a map, the spread weights use the actual distances between electrodes, so no single
    // neighbour factor exists to report.
    if (mapped) {
        o << tr(L, "Current spread was modelled by adding to each channel its neighbours' envelopes weighted by "
                   "exp(−d / ",
                "La diffusion du courant a été modélisée en ajoutant à chaque canal les enveloppes de ses voisins "
                "pondérées par exp(−d / ")
          << num(p.interact_decay.get(), 2, L)
          << tr(L, " mm), d being the distance between the electrodes in the map. ",
                " mm), d étant la distance entre les électrodes de la carte. ");
    } else {
        // Without a map, a single neighbour factor is reported as the engine computes it, to 4
        // decimals. It is printed next to the spacing s computed above, so the reader can check λ
        // = exp(−s / decay).
        o << tr(L, "Current spread was modelled by adding to each channel its neighbours' envelopes weighted by λ^|k − j| with "
                   "λ = exp(−s / ",
                "La diffusion du courant a été modélisée en ajoutant à chaque canal les enveloppes de ses voisins "
                "pondérées par λ^|k − j|, avec λ = exp(−s / ")
          << num(p.interact_decay.get(), 2, L) << tr(L, " mm) = ", " mm) = ") << num(engine.analysis().interactionFactor(), 4, L)
          << tr(L, ", s = ", ", s = ") << num(spacing, 3, L)
          << tr(L, " mm being the electrode spacing of a ", " mm étant l'écart entre électrodes d'un porte-électrodes de ")
          << num(p.length_ci.get(), 1, L) << tr(L, " mm array of ", " mm à ") << p.n_chan_ci.get()
          << tr(L, " electrodes, ", " électrodes, dont ") << p.n_inserted_ch.get()
          << tr(L, " of them inserted. ", " insérées. ");
    }
    // The pulse weight is the synchronization value and the noise weight is its complement. For
    // example, 0.25 prints "0.25 against 0.75".
    o << tr(L, "Each channel's envelope modulated a carrier mixing Gaussian white noise and pulses at the envelope's local "
               "maxima (each of height 1 / the number of maxima within ±12.5 ms), the pulses scaled to the noise's "
               "energy and weighted ",
            "L'enveloppe de chaque canal a modulé une porteuse mêlant un bruit blanc gaussien et des impulsions aux "
            "maxima locaux de l'enveloppe (chacune de hauteur 1 / le nombre de maxima à ±12,5 ms), les impulsions "
            "ramenées à l'énergie du bruit et pondérées par ")
      << num(p.synchronization.get(), 2, L) << tr(L, " against ", " contre ") << num(1.0 - p.synchronization.get(), 2, L)
      << tr(L, " for the noise; the modulated carrier was band-limited by a Hamming-windowed sine FIR filter of the "
               "channel's synthesis band (same design as above) and the channels were summed. ",
            " pour le bruit ; la porteuse modulée a été limitée à la bande de synthèse du canal par un filtre RIF "
            "sinus à fenêtre de Hamming (même conception que ci-dessus) et les canaux ont été additionnés. ");
    // The synthesis bands are described by precedence: map bands first, otherwise the
    // frequency-shifted bands, otherwise a copy of the analysis bands.
    if (mapped) {
        o << tr(L, "The synthesis bands were those of the map, from ", "Les bandes de synthèse sont celles de la carte, de ")
          << num(synthLow, 1, L) << tr(L, " to ", " à ") << num(synthHigh, 1, L) << " Hz. ";
    } else if (p.freq_shift.get()) {
        // The insertion depth is the inserted count times the array length over the electrode
        // count. For example, 12 × 20 / 16 gives 15 mm. The cast makes the product floating-point
        // before dividing. The start frequency printed after the formula is the engine's first
        // synthesis low edge, not recomputed here.
        const double depth = static_cast<double>(p.n_inserted_ch.get()) * p.length_ci.get() / p.n_chan_ci.get();
        o << tr(L, "To simulate the electrodes' place (frequency shift), the synthesis bands were spaced logarithmically "
                   "from the place frequency of the deepest inserted electrode, exp(9.21 − 0.13 d) Hz with d = ",
                "Pour simuler la position des électrodes (décalage fréquentiel), les bandes de synthèse ont été "
                "réparties logarithmiquement de la fréquence caractéristique de l'électrode insérée la plus profonde, "
                "exp(9,21 − 0,13 d) Hz avec d = ")
          << num(depth, 2, L) << " mm, " << tr(L, "that is ", "soit ") << num(synthLow, 1, L) << " Hz, "
          << tr(L, "to ", "à ") << num(SynthesisStage::kShiftTop, 0, L) << " Hz. ";
    } else {
        // Without a map or a frequency shift, the synthesis layout mirrors the analysis bands.
        o << tr(L, "The synthesis bands were the analysis bands (no frequency shift). ",
                "Les bandes de synthèse étaient les bandes d'analyse (sans décalage fréquentiel). ");
    }
    // The empty-range warning is checked only when there is no map, because
    // SynthesisStage::emptyRange is asked about the parameters alone.
    if (!mapped && SynthesisStage::emptyRange(p))
        o << tr(L, "With these settings the synthesis range is empty, so the electric part is silent. ",
                "Avec ces réglages, la plage de synthèse est vide : la partie électrique est muette. ");
    // With real levels, the per-electrode loudness growth replaces peak normalisation. Otherwise
    // the sum is described as scaled to PeakNormaliser::kPeak.
    if (realLevels) {
        o << tr(L, "Each envelope value, read as a level in dB SPL, was turned into a current level between its "
                   "electrode's threshold and comfort levels by the loudness growth given with the ears, and the "
                   "sum was set to the level those currents stand for (no peak scaling). ",
                "Chaque valeur d'enveloppe, lue comme un niveau en dB SPL, a été changée en un niveau de courant "
                "entre les niveaux de seuil et de confort de son électrode par la croissance de la sonie donnée "
                "avec les oreilles, et la somme a été mise au niveau que ces courants représentent (sans mise à "
                "l'échelle de la crête). ");
    } else {
        o << tr(L, "The sum was scaled to a peak of ", "La somme a été mise à l'échelle pour une crête de ")
          << num(peak, 4, L) << ". ";
    }
    // The EAS sentence has three forms. With real levels, the low-passed sound keeps its own level
    // and the residual-hearing loss. With peak scaling, the sum is normalised again. With EAS off,
    // the text states that no acoustic part was added.
    if (p.eas.get() && realLevels) {
        o << tr(L, "Electro-acoustic stimulation was simulated by adding the unprocessed sound low-passed at ",
                "La stimulation électro-acoustique a été simulée en ajoutant le son non traité filtré par un passe-bas à ")
          << num(p.cutoff_freq.get(), 1, L) << tr(L, " Hz (2nd-order Butterworth, ", " Hz (Butterworth d'ordre 2, ")
          << slope(2, L)
          << tr(L, ") at its own level, through the residual hearing's loss when an audiogram was given. ",
                ") à son propre niveau, à travers la perte de l'audition résiduelle quand un audiogramme était "
                "donné. ");
    } else if (p.eas.get()) {
        o << tr(L, "Electro-acoustic stimulation was simulated by adding the unprocessed sound low-passed at ",
                "La stimulation électro-acoustique a été simulée en ajoutant le son non traité filtré par un passe-bas à ")
          << num(p.cutoff_freq.get(), 1, L)
          << tr(L, " Hz (2nd-order Butterworth, ", " Hz (Butterworth d'ordre 2, ") << slope(2, L)
          << tr(L, ") and scaling the sum again to a peak of ", ") et en remettant la somme à une crête de ")
          << num(peak, 4, L) << ". ";
    } else {
        o << tr(L, "No acoustic (low-frequency) part was added. ", "Aucune partie acoustique (basses fréquences) n'a été ajoutée. ");
    }
    // Only the exact noise mode "fresh" is described as a per-sound seed derived from the sound
    // file's SHA-256. Any other value is reported as the same noise for every sound.
    o << tr(L, "The noise was drawn from a seeded generator (seed ", "Le bruit a été tiré d'un générateur à graine (graine ")
      << context_.seed << ", "
      << (context_.noise == "fresh"
              ? tr(L, "a fresh seed per sound made from it and the sound file's SHA-256",
                   "une graine propre à chaque son, tirée de celle-ci et du SHA-256 du fichier")
              : tr(L, "the same noise for every sound", "le même bruit pour chaque son"))
      << tr(L, "), so that the results are reproducible bit for bit. ", "), si bien que les résultats se reproduisent au bit près. ")
      << tr(L, "The output lags its input by about ", "La sortie est en retard d'environ ") << num(delayMs, 1, L)
      << tr(L, " ms (envelope detection, smoothing, frame hold and synthesis filters); it was not shifted back.\n\n",
            " ms sur son entrée (détection d'enveloppe, lissages, maintien des trames et filtres de synthèse) ; "
            "elle n'a pas été recalée.\n\n");

    // The settings table.
    o << h << tr(L, "# Table ", "# Tableau ") << settingsTable << tr(L, ". Processing\n\n", ". Traitement\n\n");
    // The settings table has two columns. The row helper below writes each item and value
    // unescaped between the pipes.
    o << tr(L, "| Item | Value |\n|---|---|\n", "| Élément | Valeur |\n|---|---|\n");
    auto row = [&](const std::string& item, const std::string& value) { o << "| " << item << " | " << value << " |\n"; };
    // The rows mix const char* from tr with std::string. Where both branches of ?: would be bare
    // tr pointers, one is wrapped in std::string so that the branches share a type and +
    // concatenates rather than adding pointers.
    row(tr(L, "Software", "Logiciel"), "phonara-sim " + context_.version + tr(L, ", build ", ", compilation ") + context_.build);
    row(tr(L, "Input", "Entrée"),
        (ear ? tr(L, "this ear's channel, resampled to ", "la voie de cette oreille, rééchantillonnée à ")
             : tr(L, "mono, resampled to ", "une voie, rééchantillonnée à ")) +
            std::to_string(fs) + " Hz");
    // The band row repeats the paragraph's count and edges to 1 decimal, and names either the map
    // or logarithmic spacing.
    row(tr(L, "Analysis bands", "Bandes d'analyse"),
        std::to_string(m) + ", " + num(lowEdge, 1, L) + "–" + num(highEdge, 1, L) + " Hz, " +
            (mapped ? tr(L, "from the map « ", "de la carte « ") + mapName + " »"
                    : std::string(tr(L, "logarithmic spacing", "répartition logarithmique"))));
    row(tr(L, "Analysis filters", "Filtres d'analyse"),
        hilbert ? std::string(tr(L, "Hamming-windowed sine/cosine FIR pair, ≤ 100 taps", "paire RIF sinus/cosinus à fenêtre de Hamming, ≤ 100 coefficients"))
                : tr(L, "Butterworth band-pass, order 6, −3 dB at the edges, ", "passe-bande de Butterworth d'ordre 6, −3 dB aux limites, ") + slope(3, L));
    row(tr(L, "Envelope extraction", "Extraction d'enveloppe"),
        hilbert ? std::string(tr(L, "Hilbert + FIR: quadrature magnitude", "Hilbert + FIR : module de la paire en quadrature"))
                : tr(L, "Rect-LP + IIR: full-wave rectification, Butterworth low-pass order 2 at ", "Rect-LP + IIR : redressement double alternance, passe-bas de Butterworth d'ordre 2 à ") +
                      num(RectifierDetector::kSmoothingCutoff, 0, L) + " Hz");
    // One row covers both smoothing passes: before sampling, and after each frame's hold.
    row(tr(L, "Envelope smoothing", "Lissage des enveloppes"),
        tr(L, "Butterworth low-pass order 2 at ", "passe-bas de Butterworth d'ordre 2 à ") + num(smoothCutoff, 1, L) +
            tr(L, " Hz, before sampling and after the hold", " Hz, avant l'échantillonnage et après le maintien"));
    row(tr(L, "Stimulation rate", "Cadence de stimulation"), num(p.rate.get(), 0, L) + tr(L, " pps per channel", " imp./s par canal"));
    row(tr(L, "Channel selection", "Sélection des canaux"), std::to_string(nOn) + tr(L, " of ", " de ") + std::to_string(m) + " (n-of-m)");
    row(tr(L, "Electrode array", "Porte-électrodes"),
        num(p.length_ci.get(), 1, L) + " mm, " + std::to_string(p.n_chan_ci.get()) + tr(L, " electrodes, ", " électrodes, ") +
            std::to_string(p.n_inserted_ch.get()) + tr(L, " inserted", " insérées"));
    // The current-spread row mirrors the paragraph: map distances with a layout, the numeric
    // neighbour weight without one.
    row(tr(L, "Current spread", "Diffusion du courant"),
        tr(L, "decay length ", "longueur de décroissance ") + num(p.interact_decay.get(), 2, L) + " mm" +
            (mapped ? std::string(tr(L, ", map distances", ", distances de la carte"))
                    : tr(L, ", neighbour weight ", ", poids du voisin ") + num(engine.analysis().interactionFactor(), 4, L)));
    row(tr(L, "Carrier", "Porteuse"),
        tr(L, "pulses ", "impulsions ") + num(p.synchronization.get(), 2, L) + tr(L, ", Gaussian noise ", ", bruit gaussien ") +
            num(1.0 - p.synchronization.get(), 2, L));
    row(tr(L, "Synthesis filters", "Filtres de synthèse"), tr(L, "Hamming-windowed sine FIR, ≤ 100 taps", "RIF sinus à fenêtre de Hamming, ≤ 100 coefficients"));
    row(tr(L, "Synthesis bands", "Bandes de synthèse"),
        num(synthLow, 1, L) + "–" + num(synthHigh, 1, L) + " Hz" +
            (mapped ? std::string(tr(L, ", from the map", ", de la carte"))
                    : p.freq_shift.get() ? std::string(tr(L, ", frequency shift", ", décalage fréquentiel"))
                                         : std::string(tr(L, ", as analysis", ", comme l'analyse"))));
    row(tr(L, "Electro-acoustic stimulation", "Stimulation électro-acoustique"),
        p.eas.get() ? tr(L, "yes, Butterworth low-pass order 2 at ", "oui, passe-bas de Butterworth d'ordre 2 à ") + num(p.cutoff_freq.get(), 1, L) + " Hz"
                    : std::string(tr(L, "no", "non")));
    // The Level row follows the same choice as the paragraph. With peak scaling and EAS, it notes
    // that the scaling happens both before and after the acoustic part is added.
    if (realLevels)
        row(tr(L, "Level", "Niveau"), tr(L, "real levels: loudness growth and the ears' output calibration",
                                         "niveaux réels : croissance de la sonie et calibrage de sortie des oreilles"));
    else
        row(tr(L, "Level", "Niveau"),
            tr(L, "output scaled to a peak of ", "sortie mise à une crête de ") + num(peak, 4, L) +
                (p.eas.get() ? tr(L, " before and after adding the acoustic part", " avant et après l'ajout de la partie acoustique") : ""));
    // The seed row labels the mode "fresh" or "frozen" using the same exact-string test as the
    // paragraph.
    row(tr(L, "Noise seed", "Graine du bruit"),
        std::to_string(context_.seed) + " (" + (context_.noise == "fresh" ? tr(L, "fresh: one per sound file", "fresh : une par fichier") : tr(L, "frozen: the same for every sound", "frozen : la même pour tous")) + ")");
    // The delay shows 2 decimals here, against 1 in the paragraph. Both come from the same
    // outputDelaySeconds value.
    row(tr(L, "Output delay", "Retard de la sortie"), num(delayMs, 2, L) + tr(L, " ms, not compensated", " ms, non compensé"));
    o << "\n";

    // The band table.
    o << h << tr(L, "# Table ", "# Tableau ") << channelTable << tr(L, ". Channels\n\n", ". Canaux\n\n");
    // The channel table has seven fixed columns. An eighth column for electrode place is added
    // only with a map.
    o << tr(L, "| Channel | Analysis low (Hz) | Analysis high (Hz) | Synthesis low (Hz) | Synthesis high (Hz) | Analysis FIR taps | Synthesis FIR taps",
            "| Canal | Analyse basse (Hz) | Analyse haute (Hz) | Synthèse basse (Hz) | Synthèse haute (Hz) | Coefficients RIF d'analyse | Coefficients RIF de synthèse");
    if (mapped) o << tr(L, " | Electrode place (mm)", " | Position de l'électrode (mm)");
    // The separator row must match the header's column count, so it adds the eighth |--- under
    // exactly the same mapped condition.
    o << " |\n|---|---|---|---|---|---|---" << (mapped ? "|---" : "") << "|\n";
    // There is one row per analysis band. Synthesis cells stay blank for rows beyond the synthesis
    // count. On the rectifier path, the analysis-taps cell shows "–" because that path uses no FIR
    // analysis filter.
    for (std::uint32_t c = 0; c < m; ++c) {
        const bool synth = c < synthesis.count();
        o << "| " << (c + 1) << " | " << num(analysis.low[c], 1, L) << " | " << num(analysis.high[c], 1, L) << " | "
          << (synth ? num(synthesis.low[c], 1, L) : "") << " | " << (synth ? num(synthesis.high[c], 1, L) : "") << " | "
          << (hilbert ? std::to_string(FirFilter::tapCount(analysis.width[c], fs)) : "–") << " | "
          << (synth ? std::to_string(FirFilter::tapCount(synthesis.width[c], fs)) : "");
        // A layout with fewer positions than bands leaves the trailing place cells blank instead
        // of reading past the vector.
        if (mapped) o << " | " << (c < layout->positions.size() ? num(layout->positions[c], 2, L) : "");
        o << " |\n";
    }
    // This closing note states the ordering that the rows follow: row 1 is printed first and is
    // the lowest band.
    o << tr(L, "\nChannel 1 is the lowest band (the most apical electrode).\n",
            "\nLe canal 1 est la bande la plus basse (l'électrode la plus apicale).\n");
    // Only the finished string is returned. The engine and its band layouts are discarded when the
    // function ends.
    return o.str();
}

}  // namespace phonara
