// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliOptions.h"

#include "i18n/Translate.h"

#include <cerrno>
#include <cstdlib>

namespace phonara {

namespace {

// A whole decimal integer within [lo, hi], nothing else.
bool parseInteger(const std::string& text, long lo, long hi, long& value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
    value = v;
    return true;
}

}  // namespace

std::optional<CliOptions> CliOptions::parse(const std::vector<std::string>& args, std::string& error) {
    CliOptions options;
    bool onlyInputs = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (onlyInputs || arg.empty() || arg[0] != '-' || arg == "-") {
            options.inputs.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyInputs = true;
            continue;
        }

        // Options with a value accept "--opt VALUE" and "--opt=VALUE".
        std::string name = arg;
        std::optional<std::string> inlineValue;
        if (arg.rfind("--", 0) == 0) {
            const auto eq = arg.find('=');
            if (eq != std::string::npos) {
                name = arg.substr(0, eq);
                inlineValue = arg.substr(eq + 1);
            }
        }
        auto value = [&](std::string& out) {
            if (inlineValue) {
                out = *inlineValue;
                return true;
            }
            if (i + 1 >= args.size()) {
                error = formatText(translate("l'option %s attend une valeur"), name.c_str());
                return false;
            }
            out = args[++i];
            return true;
        };
        auto noValue = [&] {
            if (inlineValue) {
                error = formatText(translate("l'option %s ne prend pas de valeur"), name.c_str());
                return false;
            }
            return true;
        };

        std::string v;
        if (name == "-o" || name == "--output-dir") {
            if (!value(v)) return std::nullopt;
            options.outputDir = v;
        } else if (name == "-p" || name == "--params") {
            if (!value(v)) return std::nullopt;
            options.paramsFile = v;
        } else if (name == "--map") {
            if (!value(v)) return std::nullopt;
            options.mapFile = v;
        } else if (name == "--ears") {
            if (!value(v)) return std::nullopt;
            options.earsFile = v;
        } else if (name == "--set") {
            if (!value(v)) return std::nullopt;
            const auto eq = v.find('=');
            if (eq == std::string::npos || eq == 0) {
                error = formatText(translate("--set attend CLÉ=VALEUR, pas « %s »"), v.c_str());
                return std::nullopt;
            }
            options.settings.emplace_back(v.substr(0, eq), v.substr(eq + 1));
        } else if (name == "--channels") {
            long channels = 0;
            if (!value(v)) return std::nullopt;
            if (!parseInteger(v, 1, 50, channels)) {
                error = formatText(translate("--channels attend un entier entre 1 et 50, pas « %s »"), v.c_str());
                return std::nullopt;
            }
            options.channels = static_cast<std::uint32_t>(channels);
        } else if (name == "--figure") {
            if (!value(v)) return std::nullopt;
            options.figure = parseFigureFormat(v);
            if (!options.figure) {
                error = formatText(translate("--figure attend png, svg ou pdf, pas « %s »"), v.c_str());
                return std::nullopt;
            }
        } else if (name == "--seed") {
            long seed = 0;
            if (!value(v)) return std::nullopt;
            // 2^31 - 1 is the generator's modulus: it would start an all-zero
            // state, so the working seeds stop one below it.
            if (!parseInteger(v, 1, 2147483646L, seed)) {
                error = formatText(translate("--seed attend un entier entre 1 et 2147483646, pas « %s »"), v.c_str());
                return std::nullopt;
            }
            options.seed = static_cast<std::int32_t>(seed);
        } else if (name == "-j" || name == "--jobs") {
            long jobs = 0;
            if (!value(v)) return std::nullopt;
            if (!parseInteger(v, 1, 1024, jobs)) {
                error = formatText(translate("--jobs attend un entier entre 1 et 1024, pas « %s »"), v.c_str());
                return std::nullopt;
            }
            options.jobs = static_cast<unsigned>(jobs);
        } else if (name == "--noise") {
            if (!value(v)) return std::nullopt;
            if (v != "frozen" && v != "fresh") {
                error = formatText(translate("--noise attend frozen ou fresh, pas « %s »"), v.c_str());
                return std::nullopt;
            }
            options.noise = v;
        } else if (name == "--manifest") {
            if (!value(v)) return std::nullopt;
            if (v.empty()) {
                error = translate("--manifest attend un nom de fichier");
                return std::nullopt;
            }
            options.manifest = v;
        } else if (name == "--resume") {
            if (!noValue()) return std::nullopt;
            options.resume = true;
        } else if (name == "--files-from") {
            if (!value(v)) return std::nullopt;
            options.filesFrom = v;
        } else if (name == "--shard") {
            if (!value(v)) return std::nullopt;
            const auto slash = v.find('/');
            long index = 0, count = 0;
            if (slash == std::string::npos || !parseInteger(v.substr(slash + 1), 1, 1000000, count) ||
                !parseInteger(v.substr(0, slash), 1, count, index)) {
                error = formatText(translate("--shard attend I/N avec 1 <= I <= N <= 1000000, pas « %s »"), v.c_str());
                return std::nullopt;
            }
            options.shardIndex = static_cast<unsigned>(index);
            options.shardCount = static_cast<unsigned>(count);
        } else if (name == "--force") {
            if (!noValue()) return std::nullopt;
            options.force = true;
        } else if (name == "-q" || name == "--quiet") {
            if (!noValue()) return std::nullopt;
            options.quiet = true;
        } else if (name == "--print-params") {
            if (!noValue()) return std::nullopt;
            options.printParams = true;
        } else if (name == "--noise-file") {
            if (!value(v)) return std::nullopt;
            options.noiseFile = v;
        } else if (name == "--make-speech-noise") {
            if (!noValue()) return std::nullopt;
            options.makeSpeechNoise = true;
        } else if (name == "--snr") {
            if (!value(v)) return std::nullopt;
            errno = 0;
            char* end = nullptr;
            const double snr = std::strtod(v.c_str(), &end);
            if (v.empty() || errno != 0 || *end != '\0' || !(snr >= -120.0 && snr <= 120.0)) {
                error = formatText(translate("--snr attend un nombre de décibels entre -120 et 120, pas « %s »"), v.c_str());
                return std::nullopt;
            }
            options.snrs.push_back(snr);
        } else if (name == "--score") {
            if (!noValue()) return std::nullopt;
            options.score = true;
        } else if (name == "--reference") {
            if (!value(v)) return std::nullopt;
            options.reference = v;
        } else if (name == "--reference-dir") {
            if (!value(v)) return std::nullopt;
            options.referenceDir = v;
        } else if (name == "--describe") {
            // The language only after "=": a bare --describe never takes the next word.
            const std::string language = inlineValue.value_or("");
            if (!language.empty() && language != "fr" && language != "en") {
                error = formatText(translate("--describe attend fr ou en, pas « %s »"), language.c_str());
                return std::nullopt;
            }
            options.describe = language;
        } else if (name == "--live") {
            if (!noValue()) return std::nullopt;
            options.live = true;
        } else if (name == "--list-devices") {
            if (!noValue()) return std::nullopt;
            options.listDevices = true;
        } else if (name == "--device") {
            if (!value(v)) return std::nullopt;
            options.device = v;
        } else if (name == "--duration") {
            if (!value(v)) return std::nullopt;
            errno = 0;
            char* end = nullptr;
            const double seconds = std::strtod(v.c_str(), &end);
            if (v.empty() || errno != 0 || *end != '\0' || !(seconds > 0.0) || seconds > 1e7) {
                error = formatText(translate("--duration attend un nombre de secondes positif, pas « %s »"), v.c_str());
                return std::nullopt;
            }
            options.duration = seconds;
        } else if (name == "-h" || name == "--help") {
            if (!noValue()) return std::nullopt;
            options.help = true;
        } else if (name == "--version") {
            if (!noValue()) return std::nullopt;
            options.version = true;
        } else {
            error = formatText(translate("option inconnue : %s"), arg.c_str());
            return std::nullopt;
        }
    }
    if (options.live && (!options.inputs.empty() || options.filesFrom)) {
        error = translate("--live écoute le microphone et ne prend pas de fichier son");
        return std::nullopt;
    }
    if ((options.device || options.duration) && !options.live && !options.listDevices) {
        error = translate("--device et --duration ne servent qu'avec --live");
        return std::nullopt;
    }
    if (options.earsFile && options.mapFile) {
        error = translate("--ears ne se combine pas avec --map (chaque oreille nomme sa carte dans le fichier "
                          "d'oreilles)");
        return std::nullopt;
    }
    if ((options.reference || options.referenceDir) && !options.score) {
        error = translate("--reference et --reference-dir ne servent qu'avec --score");
        return std::nullopt;
    }
    if ((options.noiseFile || options.makeSpeechNoise) != !options.snrs.empty()) {
        error = options.snrs.empty() ? translate("--noise-file et --make-speech-noise demandent au moins un --snr")
                                     : translate("--snr demande --noise-file ou --make-speech-noise");
        return std::nullopt;
    }
    if (options.noiseFile && options.makeSpeechNoise) {
        error = translate("--noise-file et --make-speech-noise s'excluent");
        return std::nullopt;
    }
    if (options.reference && options.referenceDir) {
        error = translate("--reference et --reference-dir s'excluent");
        return std::nullopt;
    }
    if (options.resume && !options.manifest) {
        error = translate("--resume demande --manifest");
        return std::nullopt;
    }
    if (options.inputs.empty() && !options.filesFrom && !options.help && !options.version &&
        !options.printParams && !options.describe && !options.live && !options.listDevices) {
        error = translate("aucun fichier son à traiter");
        return std::nullopt;
    }
    return options;
}

std::string CliOptions::usage() {
    return std::string(translate("Utilisation : phonara-sim [OPTIONS] ENTRÉE...\n"
           "        ou : phonara-sim --live [--device NOM] [--duration SECONDES] [OPTIONS]\n"
           "        ou : phonara-sim [OPTIONS] --files-from LISTE [--shard I/N]\n"
           "\n"
           "Simule ce qu'entend un porteur d'implant cochléaire : chaque fichier son est lu\n"
           "comme le programme Phonara ouvre un son (mono, 20000 Hz, crête 0.9999), simulé\n"
           "une fois, puis enregistré comme le programme sauvegarde un son traité :\n"
           "voix.wav donne voix_cis0.wav (mono, 16 bits, 20000 Hz) et voix_cis0.par ;\n"
           "voix.flac donne de même voix_cis0.wav (et voix_cis0.png, .svg ou .pdf\n"
           "avec --figure).\n"
           "\n"
           "Formats lus : WAV (8, 16, 24 et 32 bits, virgule flottante, mu-law, A-law,\n"
           "WAVE_FORMAT_EXTENSIBLE), RF64, W64, FLAC, Ogg Vorbis, Opus, MP3, AIFF, AIFC,\n"
           "CAF et AU. Le format est reconnu au contenu du fichier, pas à son extension.\n"
           "\n"
           "Options :\n"
           "  -o, --output-dir DOSSIER  où écrire les résultats (défaut : le dossier de\n"
           "                            chaque entrée)\n"
           "  -p, --params FICHIER      lit un fichier de paramètres (.par) ; les clés\n"
           "                            inconnues et les valeurs refusées sont ignorées\n"
           "      --map FICHIER         simule l'implant décrit par une carte (.json :\n"
           "                            électrodes, insertion, table de fréquences)\n"
           "      --ears FICHIER        simule deux oreilles (.json : implant, oreille\n"
           "                            malentendante, normale ou rien, niveau de\n"
           "                            présentation) ; chaque résultat est un WAV stéréo\n"
           "      --set CLÉ=VALEUR      règle un paramètre (répétable, appliqué dans l'ordre\n"
           "                            après --params) ; une valeur refusée est une erreur\n"
           "      --channels N          simule N canaux (1 à 50) : règle n_chan_ci,\n"
           "                            n_inserted_ch et n_on ensemble, avant les --set\n"
           "      --seed N              graine du bruit (1 à 2147483646 ; défaut 1, l'état\n"
           "                            du programme au démarrage)\n"
           "      --figure FORMAT       écrit aussi la figure de chaque résultat (png, svg\n"
           "                            ou pdf) : spectrogrammes, électrodogramme, bandes\n"
           "      --noise MODE          frozen (défaut) : toutes les entrées partent de la\n"
           "                            graine ; fresh : chaque entrée a sa graine, tirée\n"
           "                            de la graine et du SHA-256 de son contenu\n"
           "      --manifest FICHIER    ajoute une ligne CSV par entrée (empreintes, graine,\n"
           "                            paramètres, version, commit, décodeurs, durées) ;\n"
           "                            plusieurs processus peuvent écrire dans le même\n"
           "                            manifeste\n"
           "      --resume              saute les entrées que le manifeste dit faites avec\n"
           "                            les mêmes réglages (figure comprise) et dont les\n"
           "                            fichiers sont intacts ; refait et remplace les autres\n"
           "      --files-from LISTE    lit les entrées dans LISTE, une par ligne (- : entrée\n"
           "                            standard), après celles de la ligne de commande\n"
           "      --shard I/N           ne traite que la I-ème entrée et chaque N-ième\n"
           "                            suivante (tableaux de tâches d'un cluster)\n"
           "  -j, --jobs N              fichiers traités en parallèle (défaut : un par cœur,\n"
           "                            moins si la mémoire libre ne suffit pas)\n"
           "      --force               remplace les résultats existants (sinon l'entrée\n"
           "                            échoue et les autres continuent)\n"
           "  -q, --quiet               n'affiche pas la progression\n"
           "      --print-params        affiche le fichier de paramètres effectif et quitte\n"
           "      --score               note chaque résultat contre son entrée (STOI, STOI\n"
           "                            étendu, NCM), affiche les notes sur la sortie\n"
           "                            standard et les ajoute au manifeste\n"
           "      --reference FICHIER   avec --score : la référence de toutes les entrées\n"
           "      --reference-dir DOSSIER\n"
           "                            avec --score : la référence de même nom dans DOSSIER\n"
           "      --noise-file FICHIER  mélange chaque entrée à ce bruit avant de la simuler\n"
           "      --make-speech-noise   ... ou à un bruit de même spectre qu'elle\n"
           "      --snr DB              le RSB du mélange (répétable) : NOM_snrDB.wav et\n"
           "                            NOM_snrDB_cis0.wav\n"
           "      --describe[=fr|en]    décrit le traitement (paragraphe de méthodes et\n"
           "                            tableaux Markdown des réglages et des bandes) pour\n"
           "                            -p, --set, --channels, --map et --seed, en français\n"
           "                            puis en anglais, ou dans la langue donnée, et quitte\n"
           "                            (les éléments que Cychosz, Winn et Goupell 2024,\n"
           "                            « How to vocode », demandent de préciser)\n"
           "      --live                écoute en direct : le microphone, simulé, dans le\n"
           "                            casque, jusqu'à Ctrl+C (niveaux, latence et coupures\n"
           "                            sur une ligne, sauf avec -q)\n"
           "      --list-devices        liste les périphériques audio et quitte\n"
           "      --device NOM          périphérique d'entrée et de sortie de --live (défaut :\n"
           "                            celui du système)\n"
           "      --duration SECONDES   arrête --live après tant de secondes de son\n"
           "  -h, --help                affiche cette aide et quitte\n"
           "      --version             affiche la version et quitte\n"
           "\n"
           "Clés de --set : rate, fMin, fMax, length_ci, n_chan_ci, n_inserted_ch, n_on,\n"
           "interact_decay, envelopeDetection (0 Hilbert + FIR, 1 Rect-LP + IIR),\n"
           "synchronization, eas (0/1), cutoff_freq, freq_shift (0/1).\n"
           "\n"
           "Deux entrées dont les résultats auraient le même nom, ou un résultat qui\n"
           "serait une entrée, font refuser tout le lot (toute la liste, même avec\n"
           "--shard). Chaque traitement finit par un bilan : simulées, sautées, en échec.\n"
           "\n"
           "Code de sortie : 0 si toutes les entrées ont réussi, 1 si l'une a échoué,\n"
           "2 pour une erreur d'utilisation (rien n'est alors simulé).\n")) +
           std::string(translate("\n"
                                 "Avec --ears, --snr mêle le même bruit aux deux oreilles, --score note chaque\n"
                                 "oreille contre sa propre voie (chaque note du manifeste : celle de gauche, une\n"
                                 "espace, celle de droite), --figure met les deux oreilles côte à côte et\n"
                                 "--describe décrit les deux oreilles.\n"));
}

}  // namespace phonara
