// SPDX-License-Identifier: GPL-3.0-or-later
#include "methods/EarsDescription.h"

#include "binaural/BinauralSimulator.h"
#include "binaural/ImplantEarSimulator.h"
#include "dsp/PeakNormaliser.h"
#include "dsp/WorkingRate.h"
#include "hearing/FrontEndCompressor.h"
#include "hearing/HearingLossSimulator.h"
#include "hearing/NalRPrescription.h"
#include "methods/DescriptionText.h"

#include <optional>
#include <sstream>
#include <utility>

namespace phonara {

namespace {

using Language = MethodsDescription::Language;
using Side = MethodsDescription::Context::Side;

std::string num(double value, int decimals, Language language) {
    return description_text::num(value, decimals, language == Language::French);
}

const char* tr(Language language, const char* en, const char* fr) {
    return description_text::tr(language == Language::French, en, fr);
}

std::string kindName(Ear::Kind kind, Language L) {
    switch (kind) {
        case Ear::Kind::Implant: return tr(L, "cochlear implant", "implant cochléaire");
        case Ear::Kind::Acoustic: return tr(L, "acoustic ear with a hearing loss", "oreille acoustique malentendante");
        case Ear::Kind::Normal: return tr(L, "normal ear", "oreille normale");
        case Ear::Kind::None: return tr(L, "no hearing", "aucune audition");
    }
    return {};
}

// The preset these ears are, whatever their presentation level.
std::optional<EarsPreset> presetOf(const Ears& ears) {
    for (const EarsPreset preset :
         {EarsPreset::Unilateral, EarsPreset::Bilateral, EarsPreset::Bimodal, EarsPreset::SingleSidedDeafness}) {
        Ears candidate = Ears::preset(preset);
        candidate.presentationLevelDbSpl = ears.presentationLevelDbSpl;
        if (candidate == ears) return preset;
    }
    return std::nullopt;
}

std::string presetName(EarsPreset preset, Language L) {
    switch (preset) {
        case EarsPreset::Unilateral: return tr(L, "unilateral", "unilatéral");
        case EarsPreset::Bilateral: return tr(L, "bilateral", "bilatéral");
        case EarsPreset::Bimodal: return tr(L, "bimodal", "bimodal");
        case EarsPreset::SingleSidedDeafness: return tr(L, "single-sided deafness", "surdité unilatérale");
    }
    return {};
}

// "f1: v1, f2: v2, ..." over the audiogram's frequencies.
template <typename Value>
std::string perFrequency(Value value, int decimals, Language L) {
    std::string text;
    for (const double f : Audiogram::kFrequenciesHz) {
        if (!text.empty()) text += tr(L, "; ", " ; ");
        text += num(f, 0, L) + tr(L, " Hz: ", " Hz : ") + num(value(f), decimals, L);
    }
    return text;
}

std::string audiogramText(const Audiogram& audiogram, Language L) {
    std::string text;
    for (std::size_t i = 0; i < Audiogram::kFrequenciesHz.size(); ++i)
        text += (i ? tr(L, ", ", " ; ") : "") + num(audiogram.thresholdsDbHl()[i], 0, L);
    return text + tr(L, " dB HL at 125, 250, 500, 1000, 2000, 4000 and 8000 Hz",
                     " dB HL à 125, 250, 500, 1000, 2000, 4000 et 8000 Hz");
}

std::string aidGains(const Audiogram& audiogram, Language L) {
    const NalRPrescription aid(audiogram);
    std::string text;
    for (std::size_t i = 0; i < NalRPrescription::kFrequenciesHz.size(); ++i)
        text += (i ? tr(L, ", ", " ; ") : "") + num(aid.insertionGainsDb()[i], 1, L);
    return text + tr(L, " dB at 250, 500, 750, 1000, 1500, 2000, 3000, 4000 and 6000 Hz",
                     " dB à 250, 500, 750, 1000, 1500, 2000, 3000, 4000 et 6000 Hz");
}

// Where an implanted ear's threshold and comfort levels come from.
std::string levelsSource(const std::optional<ImplantMap>& map, Language L) {
    const std::string defaults = std::string(tr(L, "the defaults, T ", "les valeurs par défaut, T ")) +
                                 num(ImplantMap::kDefaultThresholdDb, 0, L) +
                                 tr(L, " dB and C 0 dB on every electrode", " dB et C 0 dB sur chaque électrode");
    if (!map || map->fromParameters || (map->thresholdLevelsDb.empty() && map->comfortLevelsDb.empty()))
        return defaults;
    std::string text = std::string(tr(L, "the map « ", "la carte « ")) + map->name + " » (";
    if (!map->thresholdLevelsDb.empty()) text += "threshold_levels_db";
    if (!map->thresholdLevelsDb.empty() && !map->comfortLevelsDb.empty()) text += ", ";
    if (!map->comfortLevelsDb.empty()) text += "comfort_levels_db";
    text += ")";
    if (map->thresholdLevelsDb.empty() || map->comfortLevelsDb.empty())
        text += tr(L, ", the other at its default", ", l'autre à sa valeur par défaut");
    return text;
}

}  // namespace

EarsDescription::EarsDescription(const SimParams& params, EarsSetup setup, MethodsDescription::Context context)
    : params_(params), setup_(std::move(setup)), context_(std::move(context)) {}

std::string EarsDescription::text(Language L) const {
    const Ears& ears = setup_.ears;
    const bool realLevels = BinauralSimulator(params_, setup_).levelDependent();
    const FrontEndCompressor::Parameters agc{};
    const std::size_t frame = HearingLossSimulator(Audiogram(), kWorkingRate).frameLength();
    struct EarView {
        Side side;
        const Ear& ear;
        const std::optional<ImplantMap>& map;
        std::int32_t seed;
    };
    const EarView both[] = {
        {Side::Left, ears.left, setup_.leftMap, context_.seed},
        // Without real levels at most one ear is implanted, and its noise starts at the seed.
        {Side::Right, ears.right, setup_.rightMap,
         realLevels ? BinauralSimulator::rightSeed(context_.seed) : context_.seed}};
    const auto sideName = [&](Side side, bool capital) -> std::string {
        if (side == Side::Left) return capital ? tr(L, "The left ear", "L'oreille gauche") : tr(L, "the left ear", "l'oreille gauche");
        return capital ? tr(L, "The right ear", "L'oreille droite") : tr(L, "the right ear", "l'oreille droite");
    };

    std::ostringstream o;
    o << tr(L, "# Processing description: two ears\n\n", "# Description du traitement : deux oreilles\n\n");
    o << tr(L, "## Methods\n\n", "## Méthodes\n\n");
    o << tr(L, "Sounds were processed with the two-ear simulation of phonara-sim version ",
            "Les sons ont été traités par la simulation à deux oreilles de phonara-sim version ")
      << context_.version << " (" << tr(L, "build ", "compilation ") << context_.build << ") "
      << tr(L, "as a listener's two ears (left: ", "comme les deux oreilles d'un auditeur (gauche : ")
      << kindName(ears.left.kind, L) << tr(L, "; right: ", " ; droite : ") << kindName(ears.right.kind, L);
    if (const std::optional<EarsPreset> preset = presetOf(ears))
        o << tr(L, "; the « ", " ; le cas « ") << presetName(*preset, L) << tr(L, " » case", " »");
    o << tr(L, "). A two-channel sound fed each ear its own channel, a mono sound both ears. ",
            ". Un son à deux voies a alimenté chaque oreille de sa propre voie, un son mono les deux oreilles. ");
    if (realLevels) {
        o << tr(L, "Each sound was presented at ", "Chaque son a été présenté à ") << num(ears.presentationLevelDbSpl, 1, L)
          << tr(L, " dB SPL: the RMS of all its samples, both channels together, was set to that level, so that a "
                   "louder channel stayed louder. Both ears' results shared one output calibration (a digital RMS of 1 "
                   "standing for ",
                " dB SPL : la valeur efficace de tous ses échantillons, les deux voies ensemble, a été mise à ce "
                "niveau, si bien qu'une voie plus forte l'est restée. Les résultats des deux oreilles partagent un "
                "même calibrage de sortie (une valeur efficace numérique de 1 valant ")
          << num(BinauralSimulator::kOutputUnitRmsDbSpl, 0, L)
          << tr(L, " dB SPL) and, where the louder peak would have exceeded ",
                " dB SPL) et, là où la crête la plus forte aurait dépassé ")
          << num(BinauralSimulator::kPeakLimit, 4, L)
          << tr(L, ", were turned down together by one factor: no ear was scaled alone. ",
                ", ont été baissés ensemble d'un même facteur : aucune oreille n'a été mise à l'échelle seule. ");
    } else {
        o << tr(L, "Nothing in these ears depends on level, so the presentation level (",
                "Rien dans ces oreilles ne dépend du niveau : le niveau de présentation (")
          << num(ears.presentationLevelDbSpl, 1, L)
          << tr(L, " dB SPL) was not used; the implanted ear was processed exactly as a single implant and the other "
                   "ear was silent. ",
                " dB SPL) n'a pas servi ; l'oreille implantée a été traitée exactement comme un implant seul et "
                "l'autre oreille était muette. ");
    }
    // What a real-level implant does to the sound, after "In the left ear".
    const auto implantText = [&](const Ear& ear, const std::optional<ImplantMap>& map) {
        std::ostringstream text;
        text << tr(L, ", the implant's sound ", ", le son de l'implant ");
        if (ear.agc) {
            text << tr(L, "first went through a front-end automatic gain control (a broadband compressor: threshold ",
                    "est d'abord passé par un contrôle automatique de gain d'entrée (un compresseur large bande : seuil ")
              << num(agc.thresholdDbSpl, 1, L) << tr(L, " dB SPL, ratio ", " dB SPL, taux ") << num(agc.ratio, 1, L)
              << tr(L, ":1, attack ", ":1, attaque ") << num(agc.attackMs, 1, L)
              << tr(L, " ms, release ", " ms, relâchement ") << num(agc.releaseMs, 1, L)
              << tr(L, " ms; after Khing, Swanson and Ambikairajah 2013, PLoS ONE 8(11): e82263), then ",
                    " ms ; d'après Khing, Swanson et Ambikairajah 2013, PLoS ONE 8(11) : e82263), puis ");
        } else {
            text << tr(L, "(without front-end compression) ", "(sans compression d'entrée) ");
        }
        text << tr(L, "was analysed as described below; each envelope value, read as a level in dB SPL, became a "
                   "current level by the loudness-growth function of Nogueira, Büchner, Lenarz and Edler (2005, "
                   "EURASIP J. Appl. Signal Process. 2005(18): 3044-3059), p = log(1 + ρ (v − s) / (m − s)) / "
                   "log(1 + ρ) with ρ = ",
                "a été analysé comme décrit plus bas ; chaque valeur d'enveloppe, lue comme un niveau en dB "
                "SPL, est devenue un niveau de courant par la fonction de croissance de la sonie de Nogueira, "
                "Büchner, Lenarz et Edler (2005, EURASIP J. Appl. Signal Process. 2005(18) : 3044-3059), "
                "p = log(1 + ρ (v − s) / (m − s)) / log(1 + ρ) avec ρ = ")
          << num(ear.steepness, 1, L) << tr(L, ", the input dynamic range from ", ", la dynamique d'entrée allant de ")
          << num(ear.inputBaseDbSpl, 1, L) << tr(L, " dB SPL (threshold level T) to ", " dB SPL (niveau de seuil T) à ")
          << num(ear.inputSaturationDbSpl, 1, L)
          << tr(L, " dB SPL (comfort level C): softer sounds sent no pulse, louder ones stayed at C. The T and C "
                   "levels were ",
                " dB SPL (niveau de confort C) : les sons plus faibles n'ont envoyé aucune impulsion, les plus "
                "forts sont restés à C. Les niveaux T et C étaient ")
          << levelsSource(map, L)
          << tr(L, ", in dB relative to a default electrode's comfort level; an electrode at a C of 0 dB was heard at ",
                ", en dB par rapport au niveau de confort d'une électrode par défaut ; une électrode à un C de 0 dB "
                "a été entendue à ")
          << num(ImplantEarSimulator::kComfortDbSpl, 0, L) << " dB SPL";
        if (params_.eas.get() && ear.hasAudiogram)
            text << tr(L, "; the acoustic part of electro-acoustic stimulation went through the hearing loss of the "
                       "residual hearing (",
                    " ; la partie acoustique de la stimulation électro-acoustique est passée par la perte de "
                    "l'audition résiduelle (")
              << audiogramText(ear.audiogram, L) << tr(L, "), simulated as for an acoustic ear", "), simulée comme pour une oreille acoustique");
        return text.str();
    };
    // Two implants of the same settings (their maps aside, whose bands come
    // below) are described once.
    const bool bothImplantsAlike = realLevels && ears.left.kind == Ear::Kind::Implant &&
                                   ears.right.kind == Ear::Kind::Implant &&
                                   implantText(ears.left, setup_.leftMap) == implantText(ears.right, setup_.rightMap);
    for (const EarView& e : both) {
        const Ear& ear = e.ear;
        switch (ear.kind) {
            case Ear::Kind::None:
                o << sideName(e.side, true) << tr(L, " heard nothing (silence). ", " n'a rien entendu (silence). ");
                break;
            case Ear::Kind::Normal:
                o << sideName(e.side, true)
                  << tr(L, " was a normal ear: it heard the sound unchanged, at its level. ",
                        " était une oreille normale : elle a entendu le son inchangé, à son niveau. ");
                break;
            case Ear::Kind::Implant:
                if (!realLevels) {
                    o << sideName(e.side, true)
                      << tr(L, " was implanted; its processing is described below. ",
                            " était implantée ; son traitement est décrit plus bas. ");
                    break;
                }
                if (e.side == Side::Right && bothImplantsAlike) break;  // said once for both
                o << (bothImplantsAlike ? tr(L, "In both ears", "Dans les deux oreilles")
                                        : e.side == Side::Left ? tr(L, "In the left ear", "Dans l'oreille gauche")
                                                               : tr(L, "In the right ear", "Dans l'oreille droite"))
                  << implantText(e.ear, e.map) << ". ";
                break;
            case Ear::Kind::Acoustic:
                o << sideName(e.side, true)
                  << tr(L, " had a sensorineural hearing loss (", " avait une surdité de perception (")
                  << audiogramText(ear.audiogram, L) << "). ";
                if (ear.aid == Ear::Aid::NalR)
                    o << tr(L, "The sound first went through a linear hearing aid fitted by the NAL-R prescription "
                               "(Byrne and Dillon 1986, Ear Hear. 7(4): 257-265), insertion gains ",
                            "Le son est d'abord passé par une aide auditive linéaire réglée par la prescription NAL-R "
                            "(Byrne et Dillon 1986, Ear Hear. 7(4) : 257-265), gains d'insertion ")
                      << aidGains(ear.audiogram, L)
                      << tr(L, ", as a linear-phase FIR filter whose delay was removed. ",
                            ", en filtre RIF à phase linéaire dont le retard a été retiré. ");
                else
                    o << tr(L, "It had no hearing aid. ", "Elle n'avait pas d'aide auditive. ");
                o << tr(L, "The loss was simulated in the short-time spectrum (frames of ",
                        "La perte a été simulée dans le spectre à court terme (trames de ")
                  << frame << tr(L, " samples, ", " échantillons, ") << num(1000.0 * frame / kWorkingRate, 1, L)
                  << tr(L, " ms, square-root Hann windows, half overlap): spectral smearing by auditory filters broadened "
                           "as in Baer and Moore (1993, JASA 94: 1229-1241; roex filters, ERB of Glasberg and Moore "
                           "1990), by ",
                        " ms, fenêtres racine de Hann, recouvrement de moitié) : étalement spectral par des filtres "
                        "auditifs élargis comme chez Baer et Moore (1993, JASA 94 : 1229-1241 ; filtres roex, ERB de "
                        "Glasberg et Moore 1990), d'un facteur ")
                  << perFrequency([&](double f) { return filterBroadening(ear.audiogram.thresholdDbHl(f)); }, 2, L)
                  << tr(L, "; then loudness recruitment with threshold elevation (Moore and Glasberg 1993, JASA 94: "
                           "2050-2062, as in Nejime and Moore 1997): in each auditory-filter band a level L in dB SPL "
                           "became 100 + N (L − 100), with N = ",
                        " ; puis recrutement de la sonie avec élévation du seuil (Moore et Glasberg 1993, JASA 94 : "
                        "2050-2062, comme chez Nejime et Moore 1997) : dans chaque bande de filtre auditif, un niveau L "
                        "en dB SPL est devenu 100 + N (L − 100), avec N = ")
                  << perFrequency([&](double f) { return recruitmentExponent(ear.audiogram.thresholdDbHl(f), f); }, 2, L)
                  << ". ";
                break;
        }
    }
    if (realLevels && ears.left.kind == Ear::Kind::Implant && ears.right.kind == Ear::Kind::Implant)
        o << tr(L, "The left implant's noise started from seed ", "Le bruit de l'implant gauche est parti de la graine ")
          << both[0].seed << tr(L, ", the right one's from seed ", ", celui du droit de la graine ") << both[1].seed << ". ";
    o << "\n\n";

    // The ears' table.
    o << tr(L, "## Table 1. Ears\n\n", "## Tableau 1. Oreilles\n\n");
    o << tr(L, "| Item | Left ear | Right ear |\n|---|---|---|\n",
            "| Élément | Oreille gauche | Oreille droite |\n|---|---|---|\n");
    const auto row = [&](const std::string& item, const auto& cell) {
        o << "| " << item << " | " << cell(both[0]) << " | " << cell(both[1]) << " |\n";
    };
    const std::string none = "–";
    const auto implantAtLevels = [&](const EarView& e) { return realLevels && e.ear.kind == Ear::Kind::Implant; };
    const auto acoustic = [&](const EarView& e) { return e.ear.kind == Ear::Kind::Acoustic; };
    row(tr(L, "Kind", "Type"), [&](const EarView& e) { return kindName(e.ear.kind, L); });
    row(tr(L, "Implant map", "Carte d'implant"), [&](const EarView& e) -> std::string {
        if (e.ear.kind != Ear::Kind::Implant) return none;
        return e.map && !e.map->fromParameters ? "« " + e.map->name + " »"
                                               : tr(L, "the parameters' implant", "l'implant des paramètres");
    });
    row(tr(L, "Presentation level", "Niveau de présentation"), [&](const EarView&) -> std::string {
        return realLevels ? num(ears.presentationLevelDbSpl, 1, L) + " dB SPL"
                          : tr(L, "not used (nothing depends on level)", "inutilisé (rien ne dépend du niveau)");
    });
    row(tr(L, "Front-end AGC", "CAG d'entrée"), [&](const EarView& e) -> std::string {
        if (!implantAtLevels(e)) return none;
        if (!e.ear.agc) return tr(L, "no", "non");
        return num(agc.thresholdDbSpl, 1, L) + " dB SPL, " + num(agc.ratio, 1, L) + ":1, " +
               tr(L, "attack ", "attaque ") + num(agc.attackMs, 1, L) + tr(L, " ms, release ", " ms, relâchement ") +
               num(agc.releaseMs, 1, L) + " ms (Khing et al. 2013)";
    });
    row(tr(L, "Loudness growth", "Croissance de la sonie"), [&](const EarView& e) -> std::string {
        if (!implantAtLevels(e)) return none;
        return num(e.ear.inputBaseDbSpl, 1, L) + "–" + num(e.ear.inputSaturationDbSpl, 1, L) + " dB SPL, ρ = " +
               num(e.ear.steepness, 1, L) + " (Nogueira et al. 2005)";
    });
    row(tr(L, "T and C levels", "Niveaux T et C"),
        [&](const EarView& e) { return implantAtLevels(e) ? levelsSource(e.map, L) : none; });
    row(tr(L, "Audiogram", "Audiogramme"), [&](const EarView& e) {
        return acoustic(e) || (implantAtLevels(e) && e.ear.hasAudiogram && params_.eas.get())
                   ? audiogramText(e.ear.audiogram, L)
                   : none;
    });
    row(tr(L, "Hearing aid", "Aide auditive"), [&](const EarView& e) -> std::string {
        if (!acoustic(e)) return none;
        if (e.ear.aid != Ear::Aid::NalR) return tr(L, "none", "aucune");
        return "NAL-R (Byrne & Dillon 1986), " + aidGains(e.ear.audiogram, L);
    });
    row(tr(L, "Filter broadening", "Élargissement des filtres"), [&](const EarView& e) {
        return acoustic(e) ? perFrequency([&](double f) { return filterBroadening(e.ear.audiogram.thresholdDbHl(f)); }, 2, L) +
                                 " (Baer & Moore 1993)"
                           : none;
    });
    row(tr(L, "Recruitment exponent N", "Exposant de recrutement N"), [&](const EarView& e) {
        return acoustic(e) ? perFrequency([&](double f) { return recruitmentExponent(e.ear.audiogram.thresholdDbHl(f), f); },
                                          2, L) +
                                 " (Moore & Glasberg 1993)"
                           : none;
    });
    row(tr(L, "Implant noise seed", "Graine du bruit de l'implant"), [&](const EarView& e) {
        return e.ear.kind == Ear::Kind::Implant ? std::to_string(e.seed) : none;
    });
    o << "\n";

    // Each implanted ear's processing, its tables numbered on.
    int table = 2;
    for (const EarView& e : both) {
        if (e.ear.kind != Ear::Kind::Implant) continue;
        MethodsDescription::Context context = context_;
        context.side = e.side;
        context.firstTable = table;
        context.realLevels = realLevels;
        context.seed = e.seed;
        std::optional<ChannelLayout> layout;
        if (e.map) {
            layout = e.map->layout(params_);
            if (!e.map->fromParameters) context.mapName = e.map->name;
        }
        o << MethodsDescription(params_, layout ? &*layout : nullptr, context).text(L) << "\n";
        table += 2;
    }
    std::string text = o.str();
    text.pop_back();  // one line end at the end, as the one-implant text
    return text;
}

}  // namespace phonara
