// SPDX-License-Identifier: GPL-3.0-or-later
#include "listening/ResultsCsv.h"

#include "files/ReplacingFile.h"
#include "listening/SentenceMaterial.h"
#include "listening/SentenceScoring.h"
#include "i18n/Translate.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include <sys/stat.h>

namespace phonara {

namespace {

constexpr std::string_view kFirstLine = "# phonara listening test,2";
constexpr std::string_view kFirstLineV1 = "# phonara listening test,1";
constexpr std::string_view kColumns = "trial,stimulus,snr_db,answer,right,time_s,words_shown,words_right";
constexpr std::string_view kColumnsV1 = "trial,stimulus,snr_db,answer,right,time_s";
constexpr std::size_t kChunk = 1000;

// The header settings that hold one value each, in the order written.
constexpr std::array<std::string_view, 9> kSingleKeys = {
    "seed",   "start_snr_db",       "initial_step_db", "final_step_db", "reversals_before_final_step",
    "trials", "reversals_averaged", "min_snr_db",      "max_snr_db"};
// The free texts, in the order written.
constexpr std::array<std::string_view, 5> kTextKeys = {"listener", "condition", "parameters", "map", "ears"};

std::string number(double value) {
    std::array<char, 64> text{};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
    return std::string(text.data(), result.ptr);
}

template <typename T>
std::string number(T value) {
    return std::to_string(value);
}

std::string escape(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (byte < 0x20 || byte == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

// Cuts escaped text into lines of at most kChunk characters, never inside an
// escape, and after each escaped line end.
void appendTextLines(std::string& out, std::string_view key, std::string_view text) {
    const std::string escaped = escape(text);
    std::size_t start = 0;
    while (start < escaped.size()) {
        std::size_t end = start;
        while (end < escaped.size() && end - start < kChunk) {
            const std::size_t length = escaped[end] != '\\' ? 1 : escaped[end + 1] == 'x' ? 4 : 2;
            if (end - start + length > kChunk) break;
            end += length;
            if (length == 2 && escaped[end - 1] == 'n') break;
        }
        out += "# ";
        out += key;
        out += ',';
        out.append(escaped, start, end - start);
        out += '\n';
        start = end;
    }
}

std::optional<std::string> unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7f) return std::nullopt;  // written escaped, never raw
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) return std::nullopt;
        switch (text[i]) {
            case '\\': out += '\\'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'x': {
                unsigned value = 0;
                if (i + 2 >= text.size()) return std::nullopt;
                const auto result = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
                if (result.ec != std::errc{} || result.ptr != text.data() + i + 3) return std::nullopt;
                out += static_cast<char>(value);
                i += 2;
                break;
            }
            default: return std::nullopt;
        }
    }
    return out;
}

template <typename T>
bool parseWhole(std::string_view text, T& value) {
    if (text.empty() || text.front() == '+' || (!std::is_signed_v<T> && text.front() == '-')) return false;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc{} || result.ptr != text.data() + text.size()) return false;
    if constexpr (std::is_floating_point_v<T>) return std::isfinite(value);
    return true;
}

std::string lineError(std::size_t line, const std::string& what) {
    return formatText(translate("Fichier de résultats invalide, ligne %zu : %s"), line, what.c_str());
}

std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        fields.push_back(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) return fields;
        start = comma + 1;
    }
}

}  // namespace

std::string resultsCsvText(const TestRecord& record) {
    const AdaptiveRule& r = record.rule;
    std::string out(kFirstLine);
    out += '\n';
    out += record.material == TestMaterial::Sentences ? "# material,sentences\n" : "# material,digits\n";
    const std::array<std::string, 9> values = {number(record.seed),
                                               number(r.startSnrDb),
                                               number(r.initialStepDb),
                                               number(r.finalStepDb),
                                               number(r.reversalsBeforeFinalStep),
                                               number(r.trials),
                                               number(r.reversalsAveraged),
                                               number(r.minSnrDb),
                                               number(r.maxSnrDb)};
    for (std::size_t i = 0; i < kSingleKeys.size(); ++i) {
        out += "# ";
        out += kSingleKeys[i];
        out += ',' + values[i] + '\n';
    }
    // For whoever opens the file in a spreadsheet; recomputed, never read back.
    if (const auto estimate = replayTrack(record).estimate()) {
        out += "# threshold_db," + number(estimate->thresholdDb) + '\n';
        out += "# threshold_sd_db," + number(estimate->standardDeviationDb) + '\n';
    }
    appendTextLines(out, "listener", record.listener);
    appendTextLines(out, "condition", record.condition);
    appendTextLines(out, "parameters", record.parametersText);
    appendTextLines(out, "map", record.mapText);
    appendTextLines(out, "ears", record.earsText);
    out += kColumns;
    out += '\n';
    std::size_t index = 1;
    for (const TrialRecord& t : record.trials) {
        const std::string stimulus =
            record.material == TestMaterial::Sentences ? number(t.sentence) : t.stimulus.text();
        out += number(index++) + ',' + stimulus + ',' + number(t.snrDb) + ',' + t.answer + ',' +
               (t.right ? '1' : '0') + ',' + number(t.timeSeconds) + ',' + number(t.wordsShown) + ',' +
               number(t.wordsRight) + '\n';
    }
    return out;
}

std::optional<TestRecord> parseResultsCsv(std::string_view text, std::string& error) {
    if (text.size() > kMaxResultsFileBytes) {
        error = formatText(translate("Fichier de résultats invalide : plus de %s Mo."),
                           std::to_string(kMaxResultsFileBytes / (1024 * 1024)).c_str());
        return std::nullopt;
    }
    // Lines, LF or CR LF ended; a last line without its end counts.
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() > kMaxResultsLineLength) {
            error = lineError(lines.size() + 1, formatText(translate("ligne de plus de %s caractères."),
                                                           std::to_string(kMaxResultsLineLength).c_str()));
            return std::nullopt;
        }
        lines.push_back(line);
        start = next;
    }
    const bool version1 = !lines.empty() && lines[0] == kFirstLineV1;
    if (lines.empty() || (lines[0] != kFirstLine && !version1)) {
        error = lines.empty() || lines[0].rfind("# phonara listening test,", 0) != 0
                    ? translate("Ce fichier n'est pas un fichier de résultats de test d'écoute.")
                    : translate("Ce fichier de résultats vient d'une version plus récente du programme.");
        return std::nullopt;
    }

    TestRecord record;
    std::map<std::string_view, std::string_view> singles;
    std::map<std::string_view, std::string> texts;
    std::size_t i = 1;
    if (!version1) {
        if (i == lines.size() || (lines[i] != "# material,digits" && lines[i] != "# material,sentences")) {
            error = lineError(2, translate("« # material,digits » ou « # material,sentences » attendu."));
            return std::nullopt;
        }
        record.material = lines[i] == "# material,sentences" ? TestMaterial::Sentences : TestMaterial::Digits;
        ++i;
    }
    for (; i < lines.size() && lines[i].rfind("# ", 0) == 0; ++i) {
        const std::string_view line = lines[i].substr(2);
        const std::size_t comma = line.find(',');
        const std::string_view key = line.substr(0, comma);
        const std::string_view value = comma == std::string_view::npos ? std::string_view{} : line.substr(comma + 1);
        if (comma == std::string_view::npos) {
            error = lineError(i + 1, translate("réglage sans valeur."));
            return std::nullopt;
        }
        if (std::find(kSingleKeys.begin(), kSingleKeys.end(), key) != kSingleKeys.end()) {
            if (!singles.emplace(key, value).second) {
                error = lineError(i + 1, formatText(translate("réglage « %s » répété."), std::string(key).c_str()));
                return std::nullopt;
            }
        } else if (std::find(kTextKeys.begin(), kTextKeys.end(), key) != kTextKeys.end() &&
                   !(version1 && key == "ears")) {
            const auto part = unescape(value);
            if (!part) {
                error = lineError(i + 1, formatText(translate("échappement invalide ou caractère de contrôle dans « %s »."),
                                                  std::string(key).c_str()));
                return std::nullopt;
            }
            texts[key] += *part;
        } else if (key == "threshold_db" || key == "threshold_sd_db") {
            // Derived from the trials when written: nothing to keep.
        } else {
            error = lineError(i + 1, formatText(translate("réglage inconnu « %s »."), std::string(key).c_str()));
            return std::nullopt;
        }
    }
    for (const std::string_view key : kSingleKeys) {
        if (singles.count(key) == 0) {
            error = formatText(translate("Fichier de résultats invalide : le réglage « %s » manque."), std::string(key).c_str());
            return std::nullopt;
        }
    }
    AdaptiveRule& r = record.rule;
    const auto badValue = [&](std::string_view key) {
        error = formatText(translate("Fichier de résultats invalide : valeur de « %s » illisible."), std::string(key).c_str());
        return std::nullopt;
    };
    if (!parseWhole(singles["seed"], record.seed)) return badValue("seed");
    if (!parseWhole(singles["start_snr_db"], r.startSnrDb)) return badValue("start_snr_db");
    if (!parseWhole(singles["initial_step_db"], r.initialStepDb)) return badValue("initial_step_db");
    if (!parseWhole(singles["final_step_db"], r.finalStepDb)) return badValue("final_step_db");
    if (!parseWhole(singles["reversals_before_final_step"], r.reversalsBeforeFinalStep))
        return badValue("reversals_before_final_step");
    if (!parseWhole(singles["trials"], r.trials)) return badValue("trials");
    if (!parseWhole(singles["reversals_averaged"], r.reversalsAveraged)) return badValue("reversals_averaged");
    if (!parseWhole(singles["min_snr_db"], r.minSnrDb)) return badValue("min_snr_db");
    if (!parseWhole(singles["max_snr_db"], r.maxSnrDb)) return badValue("max_snr_db");
    if (const auto problem = r.problem()) {
        error = formatText(translate("Fichier de résultats invalide : %s"), problem->c_str());
        return std::nullopt;
    }
    record.listener = texts["listener"];
    record.condition = texts["condition"];
    record.parametersText = texts["parameters"];
    record.mapText = texts["map"];
    record.earsText = texts["ears"];

    const std::string_view columns = version1 ? kColumnsV1 : kColumns;
    const std::size_t fieldCount = version1 ? 6 : 8;
    const bool sentences = record.material == TestMaterial::Sentences;
    if (i == lines.size() || lines[i] != columns) {
        error = i == lines.size() ? std::string(translate("Fichier de résultats invalide : la ligne des colonnes manque."))
                                  : lineError(i + 1, formatText(translate("colonnes attendues « %s »."),
                                                                std::string(columns).c_str()));
        return std::nullopt;
    }
    for (++i; i < lines.size(); ++i) {
        if (lines[i].empty() && i + 1 == lines.size()) break;  // the end of the last line
        const std::vector<std::string_view> fields = splitFields(lines[i]);
        if (fields.size() != fieldCount) {
            error = lineError(i + 1, formatText(translate("%zu champs attendus, %zu trouvés."), fieldCount, fields.size()));
            return std::nullopt;
        }
        std::size_t index = 0;
        if (!parseWhole(fields[0], index) || index != record.trials.size() + 1) {
            error = lineError(i + 1, formatText(translate("essai numéro %zu attendu."), record.trials.size() + 1));
            return std::nullopt;
        }
        if (static_cast<int>(index) > r.trials) {
            error = lineError(i + 1, formatText(translate("plus d'essais que les %s prévus."), std::to_string(r.trials).c_str()));
            return std::nullopt;
        }
        TrialRecord trial;
        if (sentences) {
            if (!parseWhole(fields[1], trial.sentence) || trial.sentence < 1 ||
                trial.sentence > AdaptiveRule::kMaxTrials) {
                error = lineError(i + 1, translate("le stimulus doit être le numéro d'une phrase, de 1 à 500."));
                return std::nullopt;
            }
        } else {
            const auto stimulus = DigitTriplet::parse(fields[1]);
            if (!stimulus) {
                error = lineError(i + 1, translate("le stimulus doit être trois chiffres."));
                return std::nullopt;
            }
            trial.stimulus = *stimulus;
        }
        if (!parseWhole(fields[2], trial.snrDb) || trial.snrDb < r.minSnrDb || trial.snrDb > r.maxSnrDb) {
            error = lineError(i + 1, translate("RSB illisible ou hors des limites."));
            return std::nullopt;
        }
        if (sentences) {
            const auto mask = parseWordMask(fields[3]);
            if (!mask || mask->size() > kMaxSentenceWords) {
                error = lineError(i + 1, translate("la réponse doit être une suite de 1 à 10 chiffres 0 ou 1, un par mot."));
                return std::nullopt;
            }
        } else if (fields[3].size() > 3 || fields[3].find_first_not_of("0123456789") != std::string_view::npos) {
            error = lineError(i + 1, translate("la réponse doit être au plus trois chiffres."));
            return std::nullopt;
        }
        trial.answer = std::string(fields[3]);
        if (fields[4] != "0" && fields[4] != "1") {
            error = lineError(i + 1, translate("« right » doit valoir 0 ou 1."));
            return std::nullopt;
        }
        trial.right = fields[4] == "1";
        if (!parseWhole(fields[5], trial.timeSeconds) || trial.timeSeconds < 0.0) {
            error = lineError(i + 1, translate("temps illisible."));
            return std::nullopt;
        }
        if (version1) {
            trial.wordsShown = 3;
            trial.wordsRight = digitsRight(trial.stimulus, trial.answer);
        } else if (!parseWhole(fields[6], trial.wordsShown) || !parseWhole(fields[7], trial.wordsRight) ||
                   trial.wordsRight < 0 || trial.wordsRight > trial.wordsShown) {
            error = lineError(i + 1, translate("nombres de mots illisibles."));
            return std::nullopt;
        }
        if (sentences) {
            // The mask, the counts and the sentence rule must agree.
            const std::vector<bool> mask = *parseWordMask(trial.answer);
            const auto marked = static_cast<int>(std::count(mask.begin(), mask.end(), true));
            if (trial.wordsShown != static_cast<int>(mask.size()) || trial.wordsRight != marked ||
                trial.right != sentenceRight(mask)) {
                error = lineError(i + 1, translate("la réponse, les nombres de mots et « right » ne concordent pas."));
                return std::nullopt;
            }
        } else if (!version1 && trial.wordsShown != 3) {
            error = lineError(i + 1, translate("un essai de chiffres montre 3 chiffres."));
            return std::nullopt;
        }
        record.trials.push_back(std::move(trial));
    }
    return record;
}

bool writeResultsCsv(const TestRecord& record, const std::string& path, std::string& reason) {
    const auto failed = [&reason](int error) {
        reason = std::strerror(error != 0 ? error : EIO);
        return false;
    };
    if (path.empty() || !std::filesystem::path(path).has_filename()) return failed(EISDIR);
    const std::string text = resultsCsvText(record);
    errno = 0;
    ReplacingFile replacing(path);
    if (!replacing.ok()) return failed(errno);
    std::FILE* file = std::fopen(replacing.path().c_str(), "wb");
    if (file == nullptr) return failed(errno);
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    int error = ok ? 0 : errno;
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) return failed(error);
    if (!replacing.commit()) return failed(errno);
    return true;
}

std::optional<TestRecord> readResultsCsv(const std::string& path, std::string& error) {
    const auto failed = [&](int code) {
        error = formatText(translate("Impossible de lire « %s » : %s"), path.c_str(), std::strerror(code != 0 ? code : EIO));
        return std::nullopt;
    };
    // Folders, devices and pipes are refused before reading (/dev/zero would never end).
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return failed(errno);
    if (!S_ISREG(st.st_mode)) return failed(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    errno = 0;
    std::ifstream in(path, std::ios::in | std::ios::binary);
    if (!in.is_open()) return failed(errno != 0 ? errno : EACCES);
    // One byte more than the limit is enough to refuse a file that is, or has
    // grown, too long.
    const std::size_t limit = kMaxResultsFileBytes + 1;
    std::string text(std::min(static_cast<std::size_t>(st.st_size) + 1, limit), '\0');
    std::size_t filled = 0;
    while (filled < limit && in) {
        if (filled == text.size()) text.resize(std::min(text.size() * 2, limit));
        in.read(text.data() + filled, static_cast<std::streamsize>(text.size() - filled));
        filled += static_cast<std::size_t>(in.gcount());
    }
    if (in.bad()) return failed(EIO);
    text.resize(filled);
    return parseResultsCsv(text, error);
}

}  // namespace phonara
